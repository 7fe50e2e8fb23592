#include "platform/loader_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>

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
    std::uintptr_t page = 0;
    qint64 bytes = 0;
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

// Gives back the whole pages of one library's tables. It runs inside dl_iterate_phdr's walk, where
// the loader holds its lock: no other thread can unload the library meanwhile, so its ranges are
// still its own mapping when they are given back (a range kept past the walk could by then belong
// to whatever was mapped in the unloaded library's place).
int releaseTablesOf(dl_phdr_info* info, size_t, void* data) {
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
    // At most three tables: no allocation while the loader's lock is held.
    std::array<TableRange, 3> ranges;
    std::size_t count = 0;
    const auto add = [&](ElfW(Addr) at, ElfW(Addr) size) {
        if (!at || !size) return;
        const std::uintptr_t start = tableAddress(at, info->dlpi_addr);
        if (inReadOnlySegment(info, start, start + size)) ranges[count++] = {start, start + size};
    };
    add(rela, relaSize);
    add(rel, relSize);
    // The table of calls bound on first use stays while a call may still be bound by it.
    if (bindNow) add(plt, pltSize);

    // Neighbouring tables (the relocations and those of the calls) are given back as one, so the
    // page they share goes too.
    std::sort(ranges.begin(), ranges.begin() + count,
              [](const TableRange& a, const TableRange& b) { return a.start < b.start; });
    std::size_t merged = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (merged > 0 && ranges[i].start <= ranges[merged - 1].end)
            ranges[merged - 1].end = std::max(ranges[merged - 1].end, ranges[i].end);
        else
            ranges[merged++] = ranges[i];
    }
    for (std::size_t i = 0; i < merged; ++i) {
        // Whole pages only: the pages a table shares with its neighbours stay.
        const std::uintptr_t start = (ranges[i].start + walk->page - 1) / walk->page * walk->page;
        const std::uintptr_t end = ranges[i].end / walk->page * walk->page;
        if (end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
            walk->bytes += qint64(end - start);
    }
    return 0;
}

}  // namespace

qint64 releaseLoaderTables() {
    LoaderWalk walk;
    const char* bindNow = std::getenv("LD_BIND_NOW");
    walk.bindNowEverywhere = bindNow && *bindNow;
    walk.page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    dl_iterate_phdr(releaseTablesOf, &walk);
    return walk.bytes;
}

#else

qint64 releaseLoaderTables() {
    return 0;
}

#endif
