#include "unclaimedpty.h"
#include "uucplock.h"
#include <QFileInfo>
#include <vector>

std::unique_ptr<Pty> unclaimedPty() {
    // Claimed ones stay open until the end, so each try gets a new number.
    std::vector<std::unique_ptr<Pty>> claimed;
    for (int attempt = 0; attempt < 32; ++attempt) {
        auto pty = std::make_unique<Pty>();
        if (!pty->ok()) return nullptr;
        bool free = true;
        for (const QString& file : uucplock::candidates(pty->slavePath()))
            free = free && !QFileInfo::exists(file);
        if (free) return pty;
        claimed.push_back(std::move(pty));
    }
    return nullptr;
}
