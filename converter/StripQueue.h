#pragma once

#include "Raster.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace pellucine {

// Hands out an image's strips, top to bottom or, when the source prefers it, bottom to top (TIFF lets
// strips lie in the file in any order). With more than one strip, a helper thread decodes the next strip
// while the caller writes the current one, so reading the input and writing the output overlap.
// Only the helper thread touches the source until the queue is destroyed.
class StripQueue {
public:
    StripQueue(RowSource& source, std::uint32_t rowsPerStrip);
    StripQueue(const StripQueue&) = delete;
    StripQueue& operator=(const StripQueue&) = delete;
    ~StripQueue();

    struct Strip {
        std::uint32_t index;           // counted from the top
        std::span<std::uint8_t> bytes; // the caller's until the following call of next()
    };

    std::uint32_t strips() const { return m_strips; }
    // The next strip; rethrows what decoding threw.
    Strip next();

private:
    std::uint32_t stripIndex(std::uint32_t turn) const;
    std::span<std::uint8_t> buffer(std::uint32_t turn);
    void decode(std::uint32_t turn);
    void decodeAll();

    RowSource& m_source;
    std::uint32_t m_rowsPerStrip;
    std::uint32_t m_strips;
    bool m_bottomUp;
    std::array<std::vector<std::uint8_t>, 2> m_buffers;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Counted in turns, the order in which strips are handed out.
    std::uint32_t m_decoded = 0;  // strips ready
    std::uint32_t m_taken = 0;    // strips handed to the caller
    std::uint32_t m_released = 0; // strips the caller is done with
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_worker;
};

} // namespace pellucine
