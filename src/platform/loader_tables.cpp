#include "platform/loader_tables.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#ifdef __linux__
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#endif

#ifdef __linux__

namespace {

struct TableRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

struct LoaderWalk {
    bool bindNowEverywhere = false;
    std::vector<TableRange> ranges;
};

// A pointer of the dynamic section: the loader turns some into addresses as it loads a library,
// others stay offsets from the library's base.
std::uintptr_t tableAddress(ElfW(Addr) value, ElfW(Addr) base) {
    return value < base ? base + value : value;
}

// Whether [start, end) lies inside a part of the library's file mapped read-only (a segment the
// loader never writes, unlike the one it relocates).
bool inReadOnlySegment(const dl_phdr_info* info, std::uintptr_t start, std::uintptr_t end) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W)) continue;
        const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        if (start >= from && end <= from + segment.p_filesz) return true;
    }
    return false;
}

int collectTables(dl_phdr_info* info, size_t, void* data) {
    auto* walk = static_cast<LoaderWalk*>(data);
    const char* name = info->dlpi_name;
    // The program itself (no name) and the kernel's own object have no file of their own here.
    if (!name || !*name || std::strncmp(name, "linux-vdso", 10) == 0) return 0;

    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (!dynamic) return 0;

    ElfW(Addr) rela = 0, relaSize = 0, rel = 0, relSize = 0, plt = 0, pltSize = 0;
    struct TableField {
        ElfW(Sxword) tag;
        ElfW(Addr) * value;
    };
    const TableField fields[] = {{DT_RELA, &rela},     {DT_RELASZ, &relaSize}, {DT_REL, &rel},
                                 {DT_RELSZ, &relSize}, {DT_JMPREL, &plt},      {DT_PLTRELSZ, &pltSize}};
    bool bindNow = walk->bindNowEverywhere;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        for (const TableField& field : fields)
            if (entry->d_tag == field.tag) *field.value = entry->d_un.d_val;
        bindNow = bindNow || entry->d_tag == DT_BIND_NOW ||
                  (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW)) ||
                  (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW));
    }
    const auto add = [&](ElfW(Addr) at, ElfW(Addr) size) {
        if (!at || !size) return;
        const std::uintptr_t start = tableAddress(at, info->dlpi_addr);
        if (inReadOnlySegment(info, start, start + size)) walk->ranges.push_back({start, start + size});
    };
    add(rela, relaSize);
    add(rel, relSize);
    // The table of calls bound on first use stays while a call may still be bound by it.
    if (bindNow) add(plt, pltSize);
    return 0;
}

}  // namespace

qint64 releaseLoaderTables() {
    LoaderWalk walk;
    const char* bindNow = std::getenv("LD_BIND_NOW");
    walk.bindNowEverywhere = bindNow && *bindNow;
    dl_iterate_phdr(collectTables, &walk);

    // Neighbouring tables (the relocations and those of the calls) are given back as one, so the
    // page they share goes too.
    std::sort(walk.ranges.begin(), walk.ranges.end(),
              [](const TableRange& a, const TableRange& b) { return a.start < b.start; });
    std::vector<TableRange> merged;
    for (const TableRange& range : walk.ranges) {
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    qint64 bytes = 0;
    for (const TableRange& range : merged) {
        // Whole pages only: the pages a table shares with its neighbours stay.
        const std::uintptr_t start = (range.start + page - 1) / page * page;
        const std::uintptr_t end = range.end / page * page;
        if (end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
            bytes += qint64(end - start);
    }
    return bytes;
}

#else

qint64 releaseLoaderTables() {
    return 0;
}

#endif
