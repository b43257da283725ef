/*
 * Picks each value's target and spring from the current flags alone, so a call needs no memory of
 * the previous one.
 */
#include "notch/NotchMotion.h"

void NotchMotion::update(bool expanded, double panelHeight, double barHeight, bool hovering,
                         bool playing, double elapsed, bool reduceMotion, bool presented) {
    presence.move(presented ? 1 : 0, presented ? appear : disappear, elapsed, reduceMotion);
    openness.move(expanded ? 1 : 0, expanded ? spread : retract, elapsed, reduceMotion);
    // The one target in points: while expanded, a new panelHeight retargets it mid-flight. It
    // shares both springs with mediaPlacement, so panel and media row move alike.
    height.move(expanded ? panelHeight : barHeight, expanded ? drop : retract, elapsed,
                reduceMotion);
    mediaPlacement.move(expanded ? 1 : 0, expanded ? drop : retract, elapsed, reduceMotion);
    hover.move(hovering ? 1 : 0, hovering ? reveal : hide, elapsed, reduceMotion);
    meter.move(playing ? 1 : 0, meterResponse, elapsed, reduceMotion);
}
