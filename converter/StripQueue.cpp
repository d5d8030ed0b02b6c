/*
 * Decodes an image's strips from a RowSource, encodes them when an encoder factory is given, and
 * hands them to the caller through next() in turn order. When threaded, each worker claims the
 * next turn and decodes it under m_sourceMutex, so the source is read one strip at a time, then
 * encodes on its own encoder outside that lock. A turn reuses its slot only once the caller has
 * released the turn that held it before. Without threads, or when they cannot be started, next()
 * does everything on the caller's thread with one slot.
 */
#include "StripQueue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pellucine {

StripQueue::StripQueue(RowSource& source, std::uint32_t rowsPerStrip, unsigned threads,
                       const MakeStripEncoder& makeEncoder)
    : m_source(source), m_rowsPerStrip(rowsPerStrip),
      m_strips((source.info().height + rowsPerStrip - 1) / rowsPerStrip),
      m_bottomUp(source.prefersBottomUp()), m_encoding(static_cast<bool>(makeEncoder)) {
    // A single strip has nothing to overlap with. Without encoding, one worker is enough, since
    // reading the source is done one strip at a time anyway.
    const bool threaded = threads > 1 && m_strips > 1;
    const unsigned workers = !threaded ? 0 : m_encoding ? std::min(threads, m_strips) : 1;
    // Two strips per worker keep every worker busy while the caller writes out the oldest one.
    m_slots.resize(threaded ? 2 * std::size_t{workers} : 1);
    for (Slot& s : m_slots)
        s.samples.resize(rowBytes(source.info()) * rowsPerStrip);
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

void StripQueue::startWorkers(unsigned count) {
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
    m_slotFreed.notify_all();
    m_firstEncoded.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    m_stop = false;
}

std::uint32_t StripQueue::stripIndex(std::uint32_t turn) const {
    // Bottom-up, turn 0 is the last strip: with 5 strips, turns 0 to 4 give indices 4 down to 0.
    return m_bottomUp ? m_strips - 1 - turn : turn;
}

std::uint32_t StripQueue::stripRows(std::uint32_t turn) const {
    // The last strip may be short: a height of 10 with 4 rows per strip gives 4, 4 and 2 rows.
    return std::min(m_rowsPerStrip, m_source.info().height - stripIndex(turn) * m_rowsPerStrip);
}

std::span<std::uint8_t> StripQueue::samples(std::uint32_t turn) {
    return {slot(turn).samples.data(), rowBytes(m_source.info()) * stripRows(turn)};
}

void StripQueue::decode(std::uint32_t turn) {
    m_source.readRows(stripIndex(turn) * m_rowsPerStrip, stripRows(turn), samples(turn).data());
}

void StripQueue::encode(std::uint32_t turn, StripEncoder& encoder) {
    Slot& s = slot(turn);
    s.encodedSize = encoder.encode(samples(turn), turn == 0, s.encoded);
}

// Takes on the next strip once its slot is free and decodes it; false when there is none left to take on.
bool StripQueue::decodeNext(std::uint32_t& turn, std::exception_ptr& error) {
    std::lock_guard source(m_sourceMutex);
    {
        std::unique_lock lock(m_mutex);
        // Turn n waits while turn n minus the slot count is unreleased: with 4 slots, turn 6 waits
        // until m_released reaches 3.
        m_slotFreed.wait(lock, [&] {
            return m_stop || m_sourceFailed || m_claimed == m_strips ||
                   m_claimed < m_released + m_slots.size();
        });
        if (m_stop || m_sourceFailed || m_claimed == m_strips)
            return false;
        turn = m_claimed++;
    }
    try {
        decode(turn);
    } catch (...) {
        // A failed decode stops further claims, but the turn is still returned as taken on, so its
        // error reaches the caller through its slot.
        error = std::current_exception();
        {
            std::lock_guard lock(m_mutex);
            m_sourceFailed = true;
        }
        m_slotFreed.notify_all();
    }
    return true;
}

void StripQueue::work(StripEncoder* encoder) {
    std::uint32_t turn = 0;
    std::exception_ptr error;
    while (decodeNext(turn, error)) {
        // After a decode error the strip is not encoded, and the error goes straight into the
        // slot.
        if (encoder && !error) {
            if (turn > 0) {
                // The first strip may settle what every strip shares.
                std::unique_lock lock(m_mutex);
                // Every other turn waits until turn 0 is marked done, whether it was encoded or
                // failed.
                m_firstEncoded.wait(lock, [&] { return m_stop || m_firstDone; });
                if (m_stop)
                    return;
            }
            try {
                encode(turn, *encoder);
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(m_mutex);
            Slot& s = slot(turn);
            s.error = std::exchange(error, nullptr);
            s.ready = true;
            if (turn == 0)
                m_firstDone = true;
        }
        m_ready.notify_all();
        if (turn == 0)
            m_firstEncoded.notify_all();
    }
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
        // A call of next() means the caller is done with the previous strip, so its slot goes back
        // to the workers.
        m_released = m_taken;
        m_slotFreed.notify_all();
        m_ready.wait(lock, [&] { return s.ready; });
        s.ready = false;
        if (s.error)
            std::rethrow_exception(std::exchange(s.error, nullptr));
    }
    ++m_taken;
    if (!m_encoding)
        return {stripIndex(turn), samples(turn)};
    return {stripIndex(turn), {s.encoded.data(), s.encodedSize}};
}

} // namespace pellucine
