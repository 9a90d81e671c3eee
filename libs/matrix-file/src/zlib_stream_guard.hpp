#pragma once

#include <zlib.h>

namespace veltrane {

// Ends an initialised zlib stream (deflateEnd or inflateEnd) when it goes out of scope, so that its
// state is released on every path, an exception's included.
template <int (*End)(z_streamp)> class ZStreamGuard {
public:
    explicit ZStreamGuard(z_stream& stream) : stream_(stream) {}
    ZStreamGuard(const ZStreamGuard&) = delete;
    ZStreamGuard& operator=(const ZStreamGuard&) = delete;
    ~ZStreamGuard() { End(&stream_); }

private:
    z_stream& stream_;
};

} // namespace veltrane
