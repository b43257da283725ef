#pragma once

// What a transport button asks of a player.
enum class PlaybackCommand { toggle, back, forward };
