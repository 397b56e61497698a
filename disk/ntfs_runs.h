// NTFS run lists (the mapping pairs of a non-resident attribute): which clusters of the volume
// hold each stretch of an attribute's content, in content order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace vorthal {

struct DataRun {
    std::int64_t firstCluster = 0; // logical cluster number; meaningless for a sparse run
    std::int64_t clusterCount = 0;
    bool sparse = false; // no clusters on disk: the content reads as zeros
};

enum class SparseRuns { kRefused, kAllowed };

// Decodes the run list that starts at byte 0 of `list`. Nothing when the list runs off the end
// of `list` before its terminating zero byte, when a number takes more than 8 bytes or does not
// fit 63 bits, when a run has no clusters, when a cluster number goes negative, or when a run
// is sparse and `sparse` refuses them.
std::optional<std::vector<DataRun>> DecodeRunList(Bytes list, SparseRuns sparse);

} // namespace vorthal
