#pragma once

#include "platform/Rect.h"

// The notch view works in flipped coordinates: y = 0 is the top of the screen, y grows downward.
using Point = platform::Point;
using Rect = platform::Rect;
