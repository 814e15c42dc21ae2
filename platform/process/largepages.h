#pragma once
// Large heaps on 2 MB pages.
//
// A network of 10^5 consumers is hundreds of MB of small records (nodes,
// branches, keys). glibc's malloc backs its heap with transparent huge pages
// only when asked at start-up (the tunable glibc.malloc.hugetlb=1, read from
// the environment before main). A console program that builds such a model
// calls restartWithLargePages first thing in main: the program starts again,
// once, with the tunable added, which spares most page faults and TLB misses
// (about a tenth of a large run). The heap also keeps what the run frees, up
// to 1 GB, instead of handing it back to be zeroed again when the run grows
// once more (another few percent). Where the kernel gives no such pages the
// heap is on small pages and still keeps what is freed. All threads share
// one arena, which keeps a run on several threads as small as on one.

namespace pelta::process {

// Replaces the process by the same program with the same arguments and
// the tunables added to GLIBC_TUNABLES, started by the program's own path so
// that the process keeps its name. Returns (and nothing changes) when the
// process was started that way already, when PELTA_SMALL_PAGES is set, for a
// set-user-ID program, or when the program cannot be started again.
void restartWithLargePages(char** argv);

} // namespace pelta::process
