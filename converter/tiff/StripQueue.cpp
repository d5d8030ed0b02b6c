#include "tiff/StripQueue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pellucine {

StripQueue::StripQueue(RowSource& source, std::uint32_t rowsPerStrip, unsigned threads,
                       const MakeStripEncoder& makeEncoder, StripBuffers* buffers)
    : m_source(source), m_rowsPerStrip(rowsPerStrip),
      m_strips((source.info().height + rowsPerStrip - 1) / rowsPerStrip),
      m_bottomUp(source.prefersBottomUp()), m_encoding(static_cast<bool>(makeEncoder)) {
    const bool threaded = threads > 1 && m_strips > 1;
    const unsigned workers = !threaded ? 0 : m_encoding ? std::min(threads, m_strips) : 1;
    // Two strips per worker keep every worker busy while the caller writes out the oldest one.
    m_slots.resize(threaded ? 2 * std::size_t{workers} : 1);
    useBuffers(buffers ? *buffers : m_ownBuffers);
    if (m_encoding)
        for (unsigned w = 0; w < std::max(workers, 1u); ++w)
            m_encoders.push_back(makeEncoder());
    if (!threaded)
        return;
    try {
        startWorkers(workers);
    } catch (const std::system_error&) {
        // No threads to be had: next() does the work itself.
        stopWorkers();
        m_slots.resize(1);
        m_encoders.resize(m_encoding ? 1 : 0);
    } catch (...) {
        stopWorkers();
        throw;
    }
}

StripQueue::~StripQueue() {
    stopWorkers();
}

// Each slot takes its own strip of the buffers, grown when this image's strips are larger.
void StripQueue::useBuffers(StripBuffers& buffers) {
    const std::size_t stripBytes = rowBytes(m_source.info()) * m_rowsPerStrip;
    if (buffers.strips.size() < m_slots.size())
        buffers.strips.resize(m_slots.size());
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        StripBuffers::Strip& strip = buffers.strips[i];
        if (strip.capacity < stripBytes) {
            strip.samples.reset(); // before the larger one is allocated, not after
            strip.samples = std::make_unique_for_overwrite<std::uint8_t[]>(stripBytes);
            strip.capacity = stripBytes;
        }
        m_slots[i].buffers = &strip;
    }
}

void StripQueue::startWorkers(unsigned count) {
    m_workerCount = count;
    m_workers.reserve(count);
    for (unsigned w = 0; w < count; ++w) {
        StripEncoder* encoder = m_encoding ? m_encoders[w].get() : nullptr;
        m_workers.emplace_back([this, encoder] { work(encoder); });
    }
}

void StripQueue::stopWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    m_stop = false;
}

std::uint32_t StripQueue::stripIndex(std::uint32_t turn) const {
    return m_bottomUp ? m_strips - 1 - turn : turn;
}

std::uint32_t StripQueue::stripRows(std::uint32_t turn) const {
    return std::min(m_rowsPerStrip, m_source.info().height - stripIndex(turn) * m_rowsPerStrip);
}

std::span<std::uint8_t> StripQueue::samples(std::uint32_t turn) {
    return {slot(turn).buffers->samples.get(), rowBytes(m_source.info()) * stripRows(turn)};
}

void StripQueue::decode(std::uint32_t turn) {
    m_source.readRows(stripIndex(turn) * m_rowsPerStrip, stripRows(turn), samples(turn).data());
}

void StripQueue::encode(std::uint32_t turn, StripEncoder& encoder) {
    encoder.encode(samples(turn), turn == 0, slot(turn).buffers->encoded);
}

// A worker decodes the next strip whenever the source is free and a slot is too, unless enough strips
// already wait for encoding; otherwise it encodes the oldest decoded strip. So the source never waits for
// an encoder, nor an encoder for the source.
void StripQueue::work(StripEncoder* encoder) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || canDecode() || canEncode(encoder); });
        if (m_stop)
            return;
        if (canDecode() && (!canEncode(encoder) || m_decoded - m_encodedNext < m_workerCount))
            decodeNext(lock, encoder != nullptr);
        else
            encodeNext(lock, *encoder);
    }
}

bool StripQueue::canDecode() const {
    return !m_decoding && !m_sourceFailed && m_decoded < m_strips && m_decoded < m_released + m_slots.size();
}

// The first strip may settle what every strip shares: no other is encoded before it.
bool StripQueue::canEncode(const StripEncoder* encoder) const {
    return encoder && m_encodedNext < m_decoded && (m_encodedNext == 0 || m_firstDone);
}

// Decodes the next strip with the lock let go meanwhile; a strip that is not to be encoded is ready then.
void StripQueue::decodeNext(std::unique_lock<std::mutex>& lock, bool encoding) {
    const std::uint32_t turn = m_decoded;
    m_decoding = true;
    lock.unlock();
    std::exception_ptr error;
    try {
        decode(turn);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    m_decoding = false;
    if (error) {
        m_sourceFailed = true;
        slot(turn).error = std::move(error);
        slot(turn).ready = true;
        m_ready.notify_all();
    } else {
        ++m_decoded;
        if (!encoding) {
            slot(turn).ready = true;
            m_ready.notify_all();
        }
    }
    m_work.notify_all();
}

// Encodes the oldest decoded strip with the lock let go meanwhile; the strip is ready then, failed or not.
void StripQueue::encodeNext(std::unique_lock<std::mutex>& lock, StripEncoder& encoder) {
    const std::uint32_t turn = m_encodedNext++;
    lock.unlock();
    std::exception_ptr error;
    try {
        encode(turn, encoder);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    slot(turn).error = std::move(error);
    slot(turn).ready = true;
    if (turn == 0) {
        m_firstDone = true;
        m_work.notify_all();
    }
    m_ready.notify_all();
}

StripQueue::Strip StripQueue::next() {
    const std::uint32_t turn = m_taken;
    Slot& s = slot(turn);
    if (m_workers.empty()) {
        decode(turn);
        if (m_encoding)
            encode(turn, *m_encoders.front());
    } else {
        std::unique_lock lock(m_mutex);
        m_released = m_taken;
        m_work.notify_all();
        m_ready.wait(lock, [&] { return s.ready; });
        s.ready = false;
        if (s.error)
            std::rethrow_exception(std::exchange(s.error, nullptr));
    }
    ++m_taken;
    if (!m_encoding) {
        s.sampleBytes = samples(turn).size();
        return {stripIndex(turn), samples(turn), {&s.sampleBytes, 1}};
    }
    std::size_t total = 0;
    EncodedStrip& encoded = s.buffers->encoded;
    for (const std::size_t part : encoded.partSizes)
        total += part;
    return {stripIndex(turn), {encoded.bytes.data(), total}, encoded.partSizes};
}

} // namespace pellucine
