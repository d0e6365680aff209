#pragma once

#include "core/io/MemoryCard.h"

#include <QString>

#include <atomic>

// The memory card of the simulation: the directory named by CORVEX_SD_CARD stands for the card. The
// card is present while that directory exists; without the variable there is no card. Mounting
// tracks the mounted and read-only state. Safe to use from the copy thread while the GUI thread runs.
class SimMemoryCard : public MemoryCard
{
public:
    static constexpr const char* environmentVariable = "CORVEX_SD_CARD";

    // The card directory from the environment.
    SimMemoryCard();
    explicit SimMemoryCard(const QString& directory);

    QString path() const override { return directory; }
    bool isPresent() const override;
    // Unmounting always succeeds; mounting needs the card, and for writing a writable directory.
    bool mount(bool mount, bool writable) override;
    bool isMounted() const override;
    bool isWritable() const override;

private:
    const QString directory;
    std::atomic<bool> mounted{false};
    std::atomic<bool> writableMount{false};
};
