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
    const std::size_t stripBytes = rowBytes(source.info()) * rowsPerStrip;
    const unsigned workers = m_encoding ? std::min(threads, m_strips) : 0;
    const bool threaded = threads > 1 && m_strips > 1;
    // Two strips per worker keep every worker busy while the caller writes out the oldest one.
    m_slots.resize(!threaded ? 1 : m_encoding ? 2 * std::size_t{workers} : 2);
    for (Slot& s : m_slots)
        s.samples.resize(stripBytes);
    if (m_encoding)
        for (unsigned w = 0; w < (threaded ? workers : 1u); ++w)
            m_encoders.push_back(makeEncoder());
    if (!threaded)
        return;
    try {
        startThreads(workers);
    } catch (const std::system_error&) {
        // No threads to be had: next() does the work itself.
        stopThreads();
        m_slots.resize(1);
        m_encoders.resize(m_encoding ? 1 : 0);
    } catch (...) {
        stopThreads();
        throw;
    }
}

StripQueue::~StripQueue() {
    stopThreads();
}

// The workers start first and wait for strips; nothing is decoded until the decoder has started too.
void StripQueue::startThreads(unsigned workers) {
    m_workers.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
        m_workers.emplace_back([this, &encoder = *m_encoders[w]] { encodeAll(encoder); });
    m_decoder = std::thread([this] { decodeAll(); });
}

void StripQueue::stopThreads() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_slotFreed.notify_all();
    m_decoded.notify_all();
    if (m_decoder.joinable())
        m_decoder.join();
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
    return {slot(turn).samples.data(), rowBytes(m_source.info()) * stripRows(turn)};
}

void StripQueue::decode(std::uint32_t turn) {
    m_source.readRows(stripIndex(turn) * m_rowsPerStrip, stripRows(turn), samples(turn).data());
}

void StripQueue::encode(std::uint32_t turn, StripEncoder& encoder) {
    Slot& s = slot(turn);
    s.encodedSize = encoder.encode(samples(turn), turn == 0, s.encoded);
}

void StripQueue::decodeAll() {
    for (std::uint32_t turn = 0; turn < m_strips; ++turn) {
        {
            std::unique_lock lock(m_mutex);
            m_slotFreed.wait(lock, [&] { return m_stop || turn < m_released + m_slots.size(); });
            if (m_stop)
                return;
        }
        try {
            decode(turn);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_decodeError = std::current_exception();
            m_ready.notify_all();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_decodedTurns = turn + 1;
        }
        m_decoded.notify_all();
        m_ready.notify_all();
    }
}

void StripQueue::encodeAll(StripEncoder& encoder) {
    for (;;) {
        std::uint32_t turn = 0;
        {
            std::unique_lock lock(m_mutex);
            // Strips are taken on in turn order, and none before the first is done.
            m_decoded.wait(lock, [&] {
                return m_stop || (m_claimedTurns < m_decodedTurns && (m_claimedTurns == 0 || m_firstEncoded));
            });
            if (m_stop)
                return;
            turn = m_claimedTurns++;
        }
        std::exception_ptr error;
        try {
            encode(turn, encoder);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            Slot& s = slot(turn);
            s.encodeError = std::move(error);
            s.encodedReady = true;
            m_firstEncoded = true;
        }
        m_ready.notify_all();
        if (turn == 0)
            m_decoded.notify_all();
    }
}

StripQueue::Strip StripQueue::next() {
    const std::uint32_t turn = m_taken;
    Slot& s = slot(turn);
    if (!m_decoder.joinable()) {
        decode(turn);
        if (m_encoding)
            encode(turn, *m_encoders.front());
    } else {
        std::unique_lock lock(m_mutex);
        m_released = m_taken;
        m_slotFreed.notify_all();
        m_ready.wait(lock, [&] {
            const bool done = m_encoding ? s.encodedReady : m_decodedTurns > turn;
            return done || (m_decodeError && m_decodedTurns == turn);
        });
        if (m_encoding ? !s.encodedReady : m_decodedTurns <= turn)
            std::rethrow_exception(m_decodeError);
        s.encodedReady = false;
        if (s.encodeError)
            std::rethrow_exception(std::exchange(s.encodeError, nullptr));
    }
    ++m_taken;
    if (!m_encoding)
        return {stripIndex(turn), samples(turn)};
    return {stripIndex(turn), {s.encoded.data(), s.encodedSize}};
}

} // namespace pellucine
