#include "StripQueue.h"

#include <system_error>

namespace pellucine {

StripQueue::StripQueue(RowSource& source, std::uint32_t rowsPerStrip)
    : m_source(source), m_rowsPerStrip(rowsPerStrip),
      m_strips((source.info().height + rowsPerStrip - 1) / rowsPerStrip),
      m_bottomUp(source.prefersBottomUp()) {
    const std::size_t stripBytes = rowBytes(source.info()) * rowsPerStrip;
    m_buffers[0].resize(stripBytes);
    if (m_strips < 2)
        return;
    m_buffers[1].resize(stripBytes);
    try {
        m_worker = std::thread([this] { decodeAll(); });
    } catch (const std::system_error&) {
        // No thread to be had: next() decodes each strip itself.
    }
}

StripQueue::~StripQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

std::uint32_t StripQueue::stripIndex(std::uint32_t turn) const {
    return m_bottomUp ? m_strips - 1 - turn : turn;
}

std::span<std::uint8_t> StripQueue::buffer(std::uint32_t turn) {
    const std::uint32_t first = stripIndex(turn) * m_rowsPerStrip;
    const std::uint32_t rows = std::min(m_rowsPerStrip, m_source.info().height - first);
    return {m_buffers[turn % 2].data(), rowBytes(m_source.info()) * rows};
}

void StripQueue::decode(std::uint32_t turn) {
    const std::uint32_t first = stripIndex(turn) * m_rowsPerStrip;
    m_source.readRows(first, std::min(m_rowsPerStrip, m_source.info().height - first), buffer(turn).data());
}

void StripQueue::decodeAll() {
    for (std::uint32_t turn = 0; turn < m_strips; ++turn) {
        {
            // Two buffers: turn n reuses the buffer of turn n - 2 once the caller has let go of it.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || turn < m_released + 2; });
            if (m_stop)
                return;
        }
        try {
            decode(turn);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_changed.notify_all();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_decoded = turn + 1;
        }
        m_changed.notify_all();
    }
}

StripQueue::Strip StripQueue::next() {
    const std::uint32_t turn = m_taken;
    if (!m_worker.joinable()) {
        decode(turn);
        ++m_taken;
        return {stripIndex(turn), buffer(turn)};
    }
    std::unique_lock lock(m_mutex);
    m_released = m_taken;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_decoded > m_taken || m_error; });
    if (m_decoded <= m_taken)
        std::rethrow_exception(m_error);
    ++m_taken;
    return {stripIndex(turn), buffer(turn)};
}

} // namespace pellucine
