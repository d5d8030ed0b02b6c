#pragma once

#include "tga/Raster.h"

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

// What an encoder made of a strip: bytes in one part, or in several that the file stores as strips of
// their own (one for each plane, when samples are stored plane by plane), back to back.
struct EncodedStrip {
    std::vector<std::uint8_t> bytes; // grown as needed and used again; only the parts count
    std::vector<std::size_t> partSizes;
};

// Turns strips of samples into the bytes a file stores, on one of a StripQueue's threads.
class StripEncoder {
public:
    virtual ~StripEncoder() = default;
    // Encodes a strip of whole rows into `out`. The queue encodes the `first` strip it hands out before
    // any other, so an encoder may settle there what the whole image shares.
    virtual void encode(std::span<const std::uint8_t> samples, bool first, EncodedStrip& out) = 0;
};
// Called once for each thread that encodes.
using MakeStripEncoder = std::function<std::unique_ptr<StripEncoder>()>;

// The memory a queue keeps its strips in while they are in flight. Kept by the caller and handed to the
// next queue, it is used again, each strip's grown to the largest before: a batch then takes no fresh
// memory for each file.
struct StripBuffers {
    struct Strip {
        // Left unset until a strip is decoded into it: clearing it first would cost the caller's thread
        // a pass over fresh memory for every slot before any work starts.
        std::unique_ptr<std::uint8_t[]> samples;
        std::size_t capacity = 0;
        EncodedStrip encoded;
    };
    std::vector<Strip> strips;
};

// Hands out an image's strips, top to bottom or, when the source prefers it, bottom to top (TIFF lets
// strips lie in the file in any order), each encoded when an encoder is given. With more than one thread
// and strip, helper threads work ahead of the caller: one decodes when there is nothing to encode, else up
// to `threads` share the work, each decoding the next strip while the source is free (strips are decoded
// one at a time, in order) or else encoding the oldest decoded one, with at most two strips per thread in
// flight; the caller still receives the strips in order. With one thread, next() does all the work on the
// caller's thread. Only the queue's threads touch the source until the queue is destroyed.
class StripQueue {
public:
    // `buffers` must outlive the queue; without them the queue has its own.
    StripQueue(RowSource& source, std::uint32_t rowsPerStrip, unsigned threads,
               const MakeStripEncoder& makeEncoder = {}, StripBuffers* buffers = nullptr);
    StripQueue(const StripQueue&) = delete;
    StripQueue& operator=(const StripQueue&) = delete;
    ~StripQueue();

    // The caller's until the following call of next().
    struct Strip {
        std::uint32_t index; // counted from the top
        std::span<std::uint8_t> bytes;
        std::span<const std::size_t> partSizes; // of bytes, in order; one part without an encoder
    };

    std::uint32_t strips() const { return m_strips; }
    // The next strip; rethrows what decoding or encoding threw.
    Strip next();

private:
    struct Slot {
        StripBuffers::Strip* buffers = nullptr;
        std::size_t sampleBytes = 0; // the one part of a strip handed over unencoded
        bool ready = false;
        std::exception_ptr error;
    };

    void useBuffers(StripBuffers& buffers);
    std::uint32_t stripIndex(std::uint32_t turn) const;
    std::uint32_t stripRows(std::uint32_t turn) const;
    Slot& slot(std::uint32_t turn) { return m_slots[turn % m_slots.size()]; }
    std::span<std::uint8_t> samples(std::uint32_t turn);
    void decode(std::uint32_t turn);
    void encode(std::uint32_t turn, StripEncoder& encoder);
    void startWorkers(unsigned count);
    void stopWorkers();
    void work(StripEncoder* encoder);
    // With m_mutex held.
    bool canDecode() const;
    bool canEncode(const StripEncoder* encoder) const;
    void decodeNext(std::unique_lock<std::mutex>& lock, bool encoding);
    void encodeNext(std::unique_lock<std::mutex>& lock, StripEncoder& encoder);

    RowSource& m_source;
    std::uint32_t m_rowsPerStrip;
    std::uint32_t m_strips;
    bool m_bottomUp;
    bool m_encoding;
    StripBuffers m_ownBuffers;
    std::vector<Slot> m_slots; // turn n uses slot n % size, once turn n - size is handed back
    std::vector<std::unique_ptr<StripEncoder>> m_encoders;

    std::mutex m_mutex;
    std::condition_variable m_work;  // workers wait for a strip to decode or encode
    std::condition_variable m_ready; // the caller waits for its strip
    // Counted in turns, the order in which strips are handed out.
    std::uint32_t m_decoded = 0;     // strips decoded
    std::uint32_t m_encodedNext = 0; // the next strip to encode
    std::uint32_t m_taken = 0;       // strips handed to the caller
    std::uint32_t m_released = 0;    // strips the caller is done with
    bool m_decoding = false;         // a worker is reading the source, which takes one at a time
    bool m_firstDone = false;
    bool m_sourceFailed = false;
    bool m_stop = false;
    unsigned m_workerCount = 0;
    std::vector<std::thread> m_workers;
};

} // namespace pellucine
