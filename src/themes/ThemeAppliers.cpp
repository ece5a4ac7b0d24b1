#include "ThemeAppliers.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace {

struct Entry {
    QPointer<QObject> owner;
    ThemeAppliers::Apply apply;
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

// How many entries were left by the last pruning.
std::size_t kept = 0;

void prune() {
    std::erase_if(entries(), [](const Entry& e) { return e.owner.isNull(); });
    kept = entries().size();
}

} // namespace

namespace ThemeAppliers {

void add(QObject* owner, Apply apply) {
    if (!owner || !apply)
        return;
    // Every window adds several: pruning on each add would visit every
    // window's entries whenever one opens. Pruning when the list has doubled
    // keeps it in bounds at a constant cost per add.
    if (entries().size() >= 2 * kept + 64)
        prune();
    entries().push_back({owner, std::move(apply)});
}

void remove(QObject* owner) {
    std::erase_if(entries(), [owner](const Entry& e) { return e.owner == owner; });
    prune();
}

void applyToAll(const EditorTheme& theme) {
    prune();
    // An applier may add or remove appliers (a window closing while it
    // restyles); work on a copy and skip owners that died meanwhile.
    const std::vector<Entry> snapshot = entries();
    for (const Entry& e : snapshot)
        if (!e.owner.isNull())
            e.apply(theme);
}

int count() {
    prune();
    return int(entries().size());
}

} // namespace ThemeAppliers
