/*
 * Runs the read-ahead thread. Hint pushes paths on a stack and adds a slot for each; Run pops the
 * newest, reads it without the lock and stores the listing; Claim and Release take slots out
 * again. A slot goes Waiting, Reading, Read, and m_mutex guards every slot, the stack and the held
 * counters. Changes that may create work go through GivesWork, so the sleeping thread is woken
 * only when work appears. m_readDone wakes claimers waiting on a folder being read, and
 * WaitUntilIdle.
 */
#include "engine/scan/FolderPrefetch.h"

#include "engine/scan/FolderHandles.h"

#include <pthread.h>
#include <utility>

size_t CAmFolderPrefetch::HeldWeight(const FolderListing& listing) {
    // A folder's path counts too: deep down, the paths of the folders read ahead outweigh their entries.
    constexpr size_t kPathCharactersPerEntry = 64;
    // E.g. 100 entries in a folder whose path has 130 characters weigh 100 + 130 / 64 = 102.
    return listing.entries.size() + static_cast<size_t>(listing.folder.size()) / kPathCharactersPerEntry;
}

void CAmFolderPrefetch::Hold(FolderListing& listing) {
    m_heldEntries += HeldWeight(listing);
    if (listing.keptFolder.Get() < 0)
        return;
    // Listings past the cap lose their descriptor here, so Unhold's test of the same descriptor
    // decrements exactly for the listings counted.
    if (m_keptFolders < kMaxKeptFolders)
        ++m_keptFolders;
    else
        listing.keptFolder.Reset();
}

void CAmFolderPrefetch::Unhold(const FolderListing& listing) {
    m_heldEntries -= HeldWeight(listing);
    if (listing.keptFolder.Get() >= 0)
        --m_keptFolders;
}

CAmFolderPrefetch::CAmFolderPrefetch(size_t maxHeldEntries, size_t maxFolderEntries,
                                     std::function<bool()> stopRequested,
                                     std::optional<CAmSubfolderRule> rule, KeepFolderFor keepFolderFor)
    : m_maxHeldEntries(maxHeldEntries), m_maxFolderEntries(maxFolderEntries),
      m_stopRequested(std::move(stopRequested)), m_rule(std::move(rule)),
      m_keepFolderFor(std::move(keepFolderFor)) {
    // Started in the body, after every member is initialised, because Run reads them at once.
    m_thread = std::thread(&CAmFolderPrefetch::Run, this);
}

CAmFolderPrefetch::~CAmFolderPrefetch() {
    Stop();
}

void CAmFolderPrefetch::Stop() {
    {
        // Clearing the slots makes a Claim waiting on a folder find no slot and return nullopt;
        // both condition variables are then signalled so the thread and every waiter see
        // m_stopping.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_stopFlag.store(true, std::memory_order_relaxed);
        m_hints.clear();
        m_slots.clear();
        m_heldEntries = 0;
        m_keptFolders = 0;
    }
    m_workChanged.notify_all();
    m_readDone.notify_all();
    // Joining is skipped when Stop runs on the prefetch thread itself, which cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

std::optional<WalkPosition> CAmFolderPrefetch::PositionOf(const CAmSubfolderRule::Subfolder& folder) {
    if (!folder.position.chain)
        return std::nullopt; // nothing known above it: the walk hints below it
    return folder.position;
}

bool CAmFolderPrefetch::PushHint(const QString& folder, std::optional<WalkPosition> position) {
    // try_emplace leaves an existing slot untouched, whatever its state, so a repeated hint
    // neither restarts nor reorders a read.
    const auto [it, added] = m_slots.try_emplace(folder);
    if (!added)
        return false;
    it->second.position = std::move(position);
    m_hints.push_back(folder);
    return true;
}

void CAmFolderPrefetch::Hint(const std::vector<CAmSubfolderRule::Subfolder>& folders) {
    if (folders.empty())
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        wake = GivesWork([&] {
            // The first folder goes on top of the stack.
            for (auto it = folders.rbegin(); it != folders.rend(); ++it)
                PushHint(it->path, PositionOf(*it));
        });
    }
    // The thread waits only while it has no work: wake it when this gave it some.
    if (wake)
        m_workChanged.notify_one();
}

std::optional<FolderListing> CAmFolderPrefetch::Claim(const QString& folder,
                                                      std::optional<std::vector<QString>>* hintedBelow) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto it = m_slots.find(folder);
        if (it == m_slots.end())
            return std::nullopt;
        Slot& slot = it->second;
        switch (slot.state) {
        case State::Waiting:
            DropSlot(folder); // its stale hint is skipped by the thread
            return std::nullopt;
        case State::Read: {
            // The walk releases the folder's subfolders from here on.
            FolderListing listing;
            // Unhold runs before the listing is moved out, so its weight is counted from the full
            // listing, and the waiting thread may resume if this brings the held entries under the
            // bound.
            const bool wake = GivesWork([&] {
                Unhold(slot.listing);
                listing = std::move(slot.listing);
                if (hintedBelow)
                    *hintedBelow = std::move(slot.subfolders);
                m_slots.erase(it);
            });
            lock.unlock();
            if (wake)
                m_workChanged.notify_one();
            return listing;
        }
        case State::Reading:
            // Clearing released overrides an earlier Release, since the walk now wants this
            // listing; the loop finds the slot again after each wake, as Stop may have removed it.
            slot.released = false;
            m_readDone.wait(lock);
            break;
        }
    }
}

void CAmFolderPrefetch::Release(const QString& folder) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A folder still being read is only marked, and Run discards it once the read is done.
    const bool wake = GivesWork([&] { DropSlot(folder); });
    lock.unlock();
    if (wake)
        m_workChanged.notify_one();
}

void CAmFolderPrefetch::DropSlot(const QString& folder) {
    // The folders below go with it, however deep the thread read on (no recursion).
    std::vector<QString> drop{folder};
    while (!drop.empty()) {
        const auto it = m_slots.find(drop.back());
        drop.pop_back();
        if (it == m_slots.end())
            continue;
        Slot& slot = it->second;
        if (slot.state == State::Reading) {
            slot.released = true; // the thread drops it once read, before hinting below it
            continue;
        }
        if (slot.state == State::Read)
            Unhold(slot.listing);
        // Only Read slots can carry subfolders; HintBelow runs after a read, so a Waiting slot has
        // none.
        if (slot.subfolders)
            drop.insert(drop.end(), slot.subfolders->begin(), slot.subfolders->end());
        m_slots.erase(it);
    }
}

void CAmFolderPrefetch::HintBelow(const QString& folder,
                                  const std::vector<CAmSubfolderRule::Subfolder>& subfolders) {
    const auto it = m_slots.find(folder);
    if (it == m_slots.end())
        return;
    Slot& slot = it->second; // stays in place while the table grows
    slot.subfolders.emplace();
    for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) {
        // Only newly pushed paths are recorded, so a folder the walk hinted itself is not dropped
        // along with this one.
        if (PushHint(sub->path, PositionOf(*sub)))
            slot.subfolders->push_back(sub->path);
    }
}

void CAmFolderPrefetch::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Idle also covers reading paused at the bound with hints left, since HasWork is then false.
    m_readDone.wait(lock, [this] { return m_stopping || (!m_reading && !HasWork()); });
}

bool CAmFolderPrefetch::HasWork() const {
    // Hysteresis: with maxHeldEntries 1000, reading pauses at 1000 held entries and resumes only
    // once they are down to 500 or fewer.
    return !m_hints.empty() &&
           (m_paused ? m_heldEntries <= m_maxHeldEntries / 2 : m_heldEntries < m_maxHeldEntries);
}

void CAmFolderPrefetch::Run() {
    // Named by itself: naming another thread opens its /proc comm file, not closed on exec.
    pthread_setname_np(pthread_self(), "am-prefetch");
    const auto stopPoll = [this] {
        return m_stopFlag.load(std::memory_order_relaxed) || (m_stopRequested && m_stopRequested());
    };
    // The folders read last stay open here while the thread lives: their subfolders, hinted soon after,
    // are opened relative to them.
    CAmFolderHandles handles;
    FolderReadBuffers buffers;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_stopping && !HasWork()) {
            // Records whether the thread idles because of the bound, so HasWork applies the lower
            // resume threshold while it waits.
            m_paused = m_heldEntries >= m_maxHeldEntries;
            m_readDone.notify_all(); // idle
            m_workChanged.wait(lock, [this] { return m_stopping || HasWork(); });
        }
        m_paused = false;
        if (m_stopping)
            return;
        // The newest hint is taken first, which gives depth-first order.
        const QString folder = std::move(m_hints.back());
        m_hints.pop_back();
        auto it = m_slots.find(folder);
        if (it == m_slots.end() || it->second.state != State::Waiting)
            continue; // claimed or released before its turn
        it->second.state = State::Reading;
        const std::optional<WalkPosition> position = it->second.position;
        m_reading = true;
        // The read runs without the lock, so hints, claims and releases go on meanwhile.
        lock.unlock();

        FolderListing listing;
        std::optional<std::vector<CAmSubfolderRule::Subfolder>> subfolders;
        bool failed = false;
        try {
            listing =
                ReadFolderListing(folder, m_maxFolderEntries, stopPoll, &handles, &buffers, m_keepFolderFor);
            // Subfolders are hinted on only when there is a rule, the folder was hinted with a
            // position, and it could be opened.
            if (m_rule && position && listing.opened)
                subfolders = m_rule->SubfoldersToEnter(listing, *position);
        } catch (...) {
            failed = true; // the walk reads the folder itself
        }

        lock.lock();
        m_reading = false;
        if (!failed)
            m_foldersRead.fetch_add(1, std::memory_order_relaxed);
        // Looked up again because, while unlocked, Claim, Release or Stop may have erased the slot
        // and the table may have rehashed.
        it = m_slots.find(folder);
        if (it != m_slots.end()) {
            // A failed read leaves no slot, so a later Claim gives nullopt; a released slot is
            // dropped without hinting below it.
            if (failed || it->second.released) {
                m_slots.erase(it);
            } else {
                Hold(listing);
                it->second.listing = std::move(listing);
                it->second.state = State::Read;
                if (subfolders)
                    HintBelow(folder, *subfolders);
            }
        }
        // Wakes claimers waiting on this folder, and WaitUntilIdle.
        m_readDone.notify_all();
    }
}
