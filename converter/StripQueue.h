#pragma once

#include "Raster.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace pellucine {

// Turns strips of samples into the bytes a file stores, on one of a StripQueue's threads.
class StripEncoder {
public:
    virtual ~StripEncoder() = default;
    // Encodes a strip of whole rows into `out`, growing it when needed; returns the bytes used. The queue
    // encodes the `first` strip it hands out before any other, so an encoder may settle there what the
    // whole image shares.
    virtual std::size_t encode(std::span<const std::uint8_t> samples, bool first,
                               std::vector<std::uint8_t>& out) = 0;
};
// Called once for each thread that encodes.
using MakeStripEncoder = std::function<std::unique_ptr<StripEncoder>()>;

// Hands out an image's strips, top to bottom or, when the source prefers it, bottom to top (TIFF lets
// strips lie in the file in any order), each encoded when an encoder is given. With more than one thread
// and strip, a helper thread decodes ahead while `threads` workers encode strips side by side, at most two
// strips per worker in flight; the caller still receives the strips in order. With one thread, next()
// does all the work on the caller's thread. Only the queue's threads touch the source until it is destroyed.
class StripQueue {
public:
    StripQueue(RowSource& source, std::uint32_t rowsPerStrip, unsigned threads,
               const MakeStripEncoder& makeEncoder = {});
    StripQueue(const StripQueue&) = delete;
    StripQueue& operator=(const StripQueue&) = delete;
    ~StripQueue();

    struct Strip {
        std::uint32_t index;           // counted from the top
        std::span<std::uint8_t> bytes; // the caller's until the following call of next()
    };

    std::uint32_t strips() const { return m_strips; }
    // The next strip; rethrows what decoding or encoding threw.
    Strip next();

private:
    struct Slot {
        std::vector<std::uint8_t> samples;
        std::vector<std::uint8_t> encoded;
        std::size_t encodedSize = 0;
        bool encodedReady = false;
        std::exception_ptr encodeError;
    };

    std::uint32_t stripIndex(std::uint32_t turn) const;
    std::uint32_t stripRows(std::uint32_t turn) const;
    Slot& slot(std::uint32_t turn) { return m_slots[turn % m_slots.size()]; }
    std::span<std::uint8_t> samples(std::uint32_t turn);
    void decode(std::uint32_t turn);
    void encode(std::uint32_t turn, StripEncoder& encoder);
    void startThreads(unsigned workers);
    void stopThreads();
    void decodeAll();
    void encodeAll(StripEncoder& encoder);

    RowSource& m_source;
    std::uint32_t m_rowsPerStrip;
    std::uint32_t m_strips;
    bool m_bottomUp;
    bool m_encoding;
    std::vector<Slot> m_slots; // turn n uses slot n % size, once turn n - size is handed back
    std::vector<std::unique_ptr<StripEncoder>> m_encoders;

    std::mutex m_mutex;
    std::condition_variable m_slotFreed; // the decoder waits for it
    std::condition_variable m_decoded;   // the workers wait for it
    std::condition_variable m_ready;     // the caller waits for it
    // Counted in turns, the order in which strips are handed out.
    std::uint32_t m_decodedTurns = 0; // strips decoded
    std::uint32_t m_claimedTurns = 0; // strips a worker has taken on
    bool m_firstEncoded = false;
    std::uint32_t m_taken = 0;    // strips handed to the caller
    std::uint32_t m_released = 0; // strips the caller is done with
    bool m_stop = false;
    std::exception_ptr m_decodeError;
    std::thread m_decoder;
    std::vector<std::thread> m_workers;
};

} // namespace pellucine
