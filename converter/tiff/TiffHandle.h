#pragma once

#include <tiffio.h>

#include <memory>

namespace pellucine {

// A libtiff handle, closed when it goes.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

} // namespace pellucine
