// The file-system records of the session's source: which volumes are read, the search that a
// scan feeds with the sectors it reads, and the search of a saved scan's source.
#pragma once

#include <memory>
#include <vector>

#include "base/observer.h"
#include "disk/file_system_record_search.h"
#include "workflow/session.h"

namespace vorthal {

// The volumes whose records are read: a partition's own; on a whole disk each partition of the
// source layout, or without a partition table the volume its sector 0 may hold.
std::vector<SectorNumber> SourceVolumeStarts(const Session& session);

// A search over the source's volumes with their live structures read; nullptr when the
// source holds no NTFS or FAT32 volume.
std::unique_ptr<FileSystemRecordSearch> StartRecordSearch(Session& session);

// Records outside the live structures lie in sectors a scan shows the search; a scan resumed at
// a position showed none before it. Logs what went wrong reading the volumes' structures, takes
// the search's records into the session and, when a database file of the list has no record
// yet, reads the NTFS volumes' sectors before `before` for records too (moving the gauge).
void SearchSectorsBefore(Session& session, FileSystemRecordSearch& search, SectorNumber before,
                         Observer& observer);

// For a saved scan whose source is at hand: the live structures, and when a database file of
// the list has no record there, a pass of its own over the NTFS volumes for records elsewhere
// (moving the gauge). Replaces session.fileSystemRecords.
void FindFileSystemRecords(Session& session, Observer& observer);

} // namespace vorthal
