// Sending a file's written bytes on to the disk as it grows.
//
// The flush that ends an atomic write must wait until every byte is on the disk. Left to itself
// the system starts writing a new file's pages only then, or when it sees fit, so a file of
// hundreds of megabytes ends with a long wait; here the system is asked to start writing each
// few megabytes to the disk as soon as they are written (the request does not wait for the
// disk), so the flush waits for the last few. Only a request: where the system cannot do it,
// the flush does it all as before.
#pragma once

#include <cstddef>

namespace strewel::io {

class Writeback {
public:
    // The file `fd` now holds `end` bytes.
    void wrote(int fd, size_t end);

private:
    size_t from_ = 0; // where the bytes not yet sent on to the disk begin
};

} // namespace strewel::io
