// kel_reader_guard.h - the guard that closes a localisation-file reader on
// every path that does not close it explicitly; shared by the loaders of
// the intl subsystem.  The guard holds the reader it was given (or null
// after close) and never owns its storage.
#ifndef KEL_READER_GUARD_H
#define KEL_READER_GUARD_H

#include <cstdint>

#include "tbxintl.h"

namespace kel::intl {

class ReaderGuard {
public:
    explicit ReaderGuard(intl_reader *r) : r_(r) {}
    ~ReaderGuard() {
        if (r_ != nullptr) intl_close(r_);
    }
    ReaderGuard(const ReaderGuard &) = delete;
    ReaderGuard &operator=(const ReaderGuard &) = delete;
    // Closes the reader now: intl_close's code; the destructor then does
    // nothing.
    int32_t close() {
        const int32_t rc = intl_close(r_);
        r_ = nullptr;
        return rc;
    }

private:
    intl_reader *r_;  // the open reader, or null once closed
};

}  // namespace kel::intl

#endif  // KEL_READER_GUARD_H
