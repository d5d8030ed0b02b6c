/*
 * Applies the byte shift behind the stored sample list. KeyCycle hands out key codes, and
 * shiftEach applies one scramble or unscramble step to each byte with the next code. The text
 * functions turn the plain text into UTF-8 bytes and the scrambled bytes into one Latin-1
 * character each.
 */
#include "filelist/Scrambler.h"

#include "platform/StepFailure.h"
#include "shell/EventPump.h"

namespace filelist {

namespace {

// The key's codes in turn, starting afresh with its first on every call.
class KeyCycle {
public:
    explicit KeyCycle(const QByteArray& key) : m_key(key) {
        // An empty key has no code to hand out, and the modulo in next would divide by zero.
        if (m_key.isEmpty())
            throw StepFailure(failure::InvalidArgument);
    }
    int next() {
        const int code = static_cast<unsigned char>(m_key[m_position]);
        m_position = (m_position + 1) % m_key.size();
        return code;
    }

private:
    QByteArray m_key;
    qsizetype m_position = 0;
};

template <typename Shift> QByteArray shiftEach(const QByteArray& bytes, const QByteArray& key, Shift shift) {
    KeyCycle cycle(key);
    QByteArray result;
    result.reserve(bytes.size());
    for (const char byte : bytes) {
        // Events are pumped once for every byte, so a character taking several UTF-8 bytes pumps
        // more than once.
        pumpEvents();
        result.append(static_cast<char>(shift(static_cast<unsigned char>(byte), cycle.next())));
    }
    return result;
}

} // namespace

QByteArray scrambleBytes(const QByteArray& bytes, const QByteArray& key) {
    return shiftEach(bytes, key, [](int code, int k) {
        const int sum = code + k;
        // Code 200 with key code 100 sums to 300, which becomes 45. Unscrambling gives 45 - 100 =
        // -55, plus 255 = 200 again.
        return sum >= 256 ? sum - 255 : sum;
    });
}

QByteArray unscrambleBytes(const QByteArray& bytes, const QByteArray& key) {
    return shiftEach(bytes, key, [](int code, int k) {
        const int difference = code - k;
        return difference <= 0 ? difference + 255 : difference;
    });
}

QString ScrambleText(const QString& text, const QString& key) {
    return QString::fromLatin1(scrambleBytes(text.toUtf8(), key.toUtf8()));
}

QString UnscrambleText(const QString& scrambled, const QString& key) {
    // A stored character that no single byte holds reads as "?", as a code page would give it.
    QByteArray bytes;
    bytes.reserve(scrambled.size());
    for (const QChar character : scrambled)
        bytes.append(character.unicode() <= 255 ? static_cast<char>(character.unicode()) : '?');
    return QString::fromUtf8(unscrambleBytes(bytes, key.toUtf8()));
}

} // namespace filelist
