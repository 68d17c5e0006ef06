/*
 * Refuses every custom speed with ENOTSUP, whatever the descriptor or rate.
 */
#include "termiosline.h"
#include <cerrno>

int applyCustomSpeed(int, qint32) {
    return ENOTSUP;
}
