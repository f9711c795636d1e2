#pragma once

#include "engine/scan/MorFileFind.h"
#include "engine/scan/SubfolderRule.h"

#include <QHashFunctions>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

// Reads folders on a thread of its own ahead of a walk that asks for them.
// The walk hints the folders it is about to enter, in the order it will enter them; hints are read
// newest first (the walk's depth-first order). The walk then claims a folder's listing: one that is read
// comes at once, one being read is waited for, one not yet started is the walk's to read (nullopt).
// Given the walk's rule for subfolders, the thread hints for itself the subfolders of a folder hinted
// with its position, as the walk will once it claims the folder, so that it reads on ahead of the walk.
// Reading pauses once the listings waiting to be claimed hold maxHeldEntries entries (a folder's path
// counting as an entry for each 64 characters), and goes on when
// they are down to half that; a folder's listing holds at most maxFolderEntries entries, the search that
// takes it reads the rest. A listing keeps its folder open where keepFolderFor asks for it, up to
// kMaxKeptFolders listings waiting to be claimed; past that, their folders are closed.
class CAmFolderPrefetch {
public:
    CAmFolderPrefetch(size_t maxHeldEntries, size_t maxFolderEntries, std::function<bool()> stopRequested,
                      std::optional<CAmSubfolderRule> rule = std::nullopt, KeepFolderFor keepFolderFor = {});
    ~CAmFolderPrefetch();
    CAmFolderPrefetch(const CAmFolderPrefetch&) = delete;
    CAmFolderPrefetch& operator=(const CAmFolderPrefetch&) = delete;

    // Folders the walk will enter next, first the one it enters first, each with its position, below
    // which the thread hints on by the rule. A folder already hinted is not hinted twice.
    void Hint(const std::vector<CAmSubfolderRule::Subfolder>& folders);
    // The listing of a hinted folder once it is read (waiting while it is being read); nullopt when
    // the folder was not hinted or its reading has not started (the hint is dropped). When the thread
    // hinted the folder's subfolders itself, hintedBelow (if given) gets them: the walk releases them
    // when it is done with the folder, as it would its own hints.
    std::optional<FolderListing> Claim(const QString& folder,
                                       std::optional<std::vector<QString>>* hintedBelow = nullptr);
    // Drops a hinted folder the walk does not enter (nothing when it was claimed already), with the
    // subfolders the thread hinted below it.
    void Release(const QString& folder);
    // Ends the reading: the thread stops and is joined, every listing held is dropped. Later hints and
    // claims find nothing.
    void Stop();

    // Waits until no hinted folder is left to read, or reading paused at its bound, or Stop.
    void WaitUntilIdle();
    // Folders the thread read (the walk's own reads not counted).
    uint64_t FoldersRead() const { return m_foldersRead.load(std::memory_order_relaxed); }

private:
    enum class State { Waiting, Reading, Read };
    struct Slot {
        State state = State::Waiting;
        bool released = false; // dropped while being read
        FolderListing listing;
        std::optional<WalkPosition> position;           // hinted with it: the thread hints on below
        std::optional<std::vector<QString>> subfolders; // hinted by the thread below this folder
    };
    struct QStringHash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };

    void Run();
    bool HasWork() const;
    static constexpr size_t kMaxKeptFolders = 64;

    // What a listing read ahead counts against maxHeldEntries.
    static size_t HeldWeight(const FolderListing& listing);
    // Counts a listing read ahead while it waits to be claimed (under the lock), closing its kept
    // folder where kMaxKeptFolders are held already; Unhold when it is claimed or dropped.
    void Hold(FolderListing& listing);
    void Unhold(const FolderListing& listing);
    // Runs change (under the lock); true when it gave the waiting thread work, which is then to be woken.
    template <class Change> bool GivesWork(Change&& change) {
        const bool hadWork = HasWork();
        change();
        return !hadWork && HasWork();
    }
    // The position a folder is hinted with, when the thread may hint below it.
    static std::optional<WalkPosition> PositionOf(const CAmSubfolderRule::Subfolder& folder);
    // Adds a hint on top of the stack; false when the folder is hinted already.
    bool PushHint(const QString& folder, std::optional<WalkPosition> position);
    // Drops a slot that is not being read, and what the thread hinted below it.
    void DropSlot(const QString& folder);
    // Hints the subfolders of a folder just read, by the rule; they are dropped with it.
    void HintBelow(const QString& folder, const std::vector<CAmSubfolderRule::Subfolder>& subfolders);

    const size_t m_maxHeldEntries;
    const size_t m_maxFolderEntries;
    const std::function<bool()> m_stopRequested;
    const std::optional<CAmSubfolderRule> m_rule;
    const KeepFolderFor m_keepFolderFor;

    mutable std::mutex m_mutex;
    std::condition_variable m_workChanged; // hints, claims, releases, stop: for the reading thread
    std::condition_variable m_readDone;    // a listing read, or stop: for claims and WaitUntilIdle
    std::vector<QString> m_hints;          // a stack; entries whose slot is gone or taken are stale
    std::unordered_map<QString, Slot, QStringHash> m_slots;
    size_t m_heldEntries = 0; // entries of the listings read and not yet claimed
    size_t m_keptFolders = 0; // of those listings, the ones that keep their folder open
    bool m_paused = false;    // at the bound: waits until the held entries are down to half of it
    bool m_reading = false;
    bool m_stopping = false;
    std::atomic<bool> m_stopFlag{false};
    std::atomic<uint64_t> m_foldersRead{0};
    std::thread m_thread;
};
