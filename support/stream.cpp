/*
 * Moves to a position by rewinding and then skipping forward.
 */
#include "stream.h"

void qmStream::SetPos(uint32_t position) {
    if (position == position_)
        return;
    RewindToStart();
    SkipBytes(position);
}
