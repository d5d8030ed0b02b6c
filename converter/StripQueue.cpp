#include "StripQueue.h"

#include <system_error>

namespace pellucine {

StripQueue::StripQueue(RowSource& source, std::uint32_t rowsPerStrip)
    : m_source(source), m_rowsPerStrip(rowsPerStrip),
      m_strips((source.info().height + rowsPerStrip - 1) / rowsPerStrip) {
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

std::span<std::uint8_t> StripQueue::buffer(std::uint32_t strip) {
    const std::uint32_t rows = std::min(m_rowsPerStrip, m_source.info().height - strip * m_rowsPerStrip);
    return {m_buffers[strip % 2].data(), rowBytes(m_source.info()) * rows};
}

void StripQueue::decode(std::uint32_t strip) {
    const std::uint32_t first = strip * m_rowsPerStrip;
    m_source.readRows(first, std::min(m_rowsPerStrip, m_source.info().height - first), buffer(strip).data());
}

void StripQueue::decodeAll() {
    for (std::uint32_t strip = 0; strip < m_strips; ++strip) {
        {
            // Two buffers: strip n reuses the buffer of strip n - 2 once the caller has let go of it.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || strip < m_released + 2; });
            if (m_stop)
                return;
        }
        try {
            decode(strip);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_changed.notify_all();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_decoded = strip + 1;
        }
        m_changed.notify_all();
    }
}

std::span<std::uint8_t> StripQueue::next() {
    if (!m_worker.joinable()) {
        decode(m_taken);
        return buffer(m_taken++);
    }
    std::unique_lock lock(m_mutex);
    m_released = m_taken;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_decoded > m_taken || m_error; });
    if (m_decoded <= m_taken)
        std::rethrow_exception(m_error);
    return buffer(m_taken++);
}

} // namespace pellucine
