/*
 * Turns a tar byte stream, fed in pieces of any length through Write, into calls on the sink. It
 * is a state machine that keeps the partly filled 512-byte header block and the count of bytes
 * left in the current member between calls, so a header or file split across pieces is joined
 * again. Each complete header goes to header, which chooses the next state. GNU long-name and pax
 * members only set m_nextName, m_nextLink or m_nextSize for the member after them. The first error
 * is kept in m_error and stops all later input.
 */
#include "sync/TarStream.h"

#include <QFile>
#include <cstring>

namespace {
constexpr qint64 Block = 512;
constexpr qint64 MaxMeta = 1 << 20; // a long name or pax record longer than this is not a name

// A numeric field: octal digits (GNU and ustar), or base-256 when its first
// byte has the high bit set (GNU, for large sizes). -1 when not a number.
qint64 number(const char* f, int len)
{
    // Unsigned access, so the high-bit test and the base-256 digits are not sign-extended.
    const auto* u = reinterpret_cast<const unsigned char*>(f);
    if (u[0] & 0x80) {
        if (u[0] == 0xff) return -1; // negative
        // The first byte's low six bits start the value, and each later byte adds one more
        // base-256 digit.
        qint64 v = u[0] & 0x3f;
        for (int i = 1; i < len; ++i) {
            // Checked before each shift, so the result stays well inside qint64.
            if (v > (qint64(1) << 54)) return -1;
            v = v * 256 + u[i];
        }
        return v;
    }
    int i = 0;
    while (i < len && (f[i] == ' ' || f[i] == '\0')) ++i;
    // A field of only spaces and NULs counts as zero.
    if (i == len) return 0;
    qint64 v = 0;
    // Example: "0001750" gives 1*512 + 7*64 + 5*8 + 0 = 1000.
    for (; i < len && f[i] >= '0' && f[i] <= '7'; ++i) {
        if (v > (qint64(1) << 58)) return -1;
        v = v * 8 + (f[i] - '0');
    }
    // The digits must end at a space, a NUL or the field's end; any other byte makes the field not
    // a number.
    if (i < len && f[i] != ' ' && f[i] != '\0') return -1;
    return v;
}

// The field's text up to its first NUL, or all of it when it fills the field.
QByteArray field(const char* f, int len) { return QByteArray(f, int(strnlen(f, size_t(len)))); }

// The member's name below the stream's root, or empty when it would leave it.
QString cleanName(QByteArray name)
{
    while (name.startsWith("./")) name.remove(0, 2);
    while (name.endsWith('/')) name.chop(1);
    // Example: "./etc/x/" becomes "etc/x", while "/etc", "a//b" and "a/../b" give an empty result,
    // which callers treat as an error.
    if (name.isEmpty() || name.startsWith('/') || name.contains('\0')) return {};
    for (const QByteArray& part : name.split('/'))
        if (part.isEmpty() || part == "." || part == "..") return {};
    return QFile::decodeName(name);
}
} // namespace

// Keeps only the first reason and returns false, so callers can write return fail(...).
bool TTarStreamReader::fail(const QString& why)
{
    if (m_error.isEmpty()) m_error = why;
    return false;
}

bool TTarStreamReader::Write(const char* bytes, qint64 size)
{
    // Once an error is set, every later piece is refused without being read.
    if (!m_error.isEmpty()) return false;
    while (size > 0) {
        switch (m_state) {
        case End: return true; // what follows the end blocks is padding
        case Header: {
            // Takes only what the block still lacks; the rest of the piece is handled by later
            // passes of the loop, in whatever state header sets.
            const qint64 n = std::min(size, Block - m_have);
            memcpy(m_block + m_have, bytes, size_t(n));
            m_have += n;
            bytes += n;
            size -= n;
            if (m_have == Block) {
                m_have = 0;
                if (!header(m_block)) return false;
            }
            break;
        }
        case FileData: {
            const qint64 n = std::min(size, m_left);
            // The sink gets a pointer into the caller's piece, so one file may reach it through
            // several Data calls.
            if (m_sink.Data) m_sink.Data(bytes, n);
            bytes += n;
            size -= n;
            m_left -= n;
            // When the data is done, its padding up to the next block boundary is skipped; when
            // the size was a multiple of 512, the next header is read right away.
            if (m_left == 0) {
                m_left = m_pad;
                m_state = m_left > 0 ? Padding : Header;
            }
            break;
        }
        case LongName:
        case LongLink:
        case Pax: {
            const qint64 n = std::min(size, m_left);
            m_meta.append(bytes, n);
            bytes += n;
            size -= n;
            m_left -= n;
            if (m_left > 0) break;
            // A GNU long name or link is the data up to its first NUL, and it is kept for the next
            // header only.
            if (m_state == LongName) m_nextName = field(m_meta.constData(), int(m_meta.size()));
            else if (m_state == LongLink) m_nextLink = field(m_meta.constData(), int(m_meta.size()));
            else {
                // "<length> <key>=<value>\n" records; path, linkpath and size matter here.
                qsizetype at = 0;
                while (at < m_meta.size()) {
                    const qsizetype sp = m_meta.indexOf(' ', at);
                    bool ok = false;
                    const qsizetype len = sp < 0 ? -1 : m_meta.mid(at, sp - at).toLongLong(&ok);
                    // The length counts the whole record, digits, space and LF included, so it
                    // must exceed the digits plus the space and must not run past the data.
                    if (!ok || len <= sp - at + 1 || at + len > m_meta.size()) return fail(QStringLiteral("a damaged pax header"));
                    // Example: for "20 path=a/b/c/d.txt\n", at is 0, sp is 2 and len is 20, so rec
                    // is the 16 bytes from offset 3, "path=a/b/c/d.txt".
                    const QByteArray rec = m_meta.mid(sp + 1, at + len - sp - 2); // without the LF
                    const qsizetype eq = rec.indexOf('=');
                    const QByteArray key = rec.left(eq), value = rec.mid(eq + 1);
                    if (key == "path") m_nextName = value;
                    else if (key == "linkpath") m_nextLink = value;
                    else if (key == "size") {
                        // A pax size replaces the size field of the next member's header.
                        m_nextSize = value.toLongLong(&ok);
                        if (!ok || m_nextSize < 0) return fail(QStringLiteral("a damaged pax size"));
                    }
                    at += len;
                }
            }
            // The meta member's own padding follows; header set m_pad from its size.
            m_meta.clear();
            m_left = m_pad;
            m_state = m_left > 0 ? Padding : Header;
            break;
        }
        case Padding:
        case Skip: {
            const qint64 n = std::min(size, m_left);
            bytes += n;
            size -= n;
            m_left -= n;
            if (m_left == 0) {
                // A skipped member's data is followed by its padding, so m_pad moves into m_left
                // once and is cleared.
                if (m_state == Skip && m_pad > 0) {
                    m_left = m_pad;
                    m_pad = 0;
                    m_state = Padding;
                } else {
                    m_state = Header;
                }
            }
            break;
        }
        }
    }
    return true;
}

bool TTarStreamReader::header(const char* h)
{
    bool zero = true;
    // A block of only zeros marks the end of the archive, and everything after it is ignored.
    for (qint64 i = 0; i < Block && zero; ++i) zero = h[i] == 0;
    if (zero) {
        m_state = End;
        return true;
    }
    qint64 sum = 0;
    // The checksum is the sum of all 512 header bytes taken as unsigned values, with its own eight
    // bytes counted as spaces.
    for (qint64 i = 0; i < Block; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    if (number(h + 148, 8) != sum) return fail(QStringLiteral("a damaged header (checksum)"));

    qint64 size = number(h + 124, 12);
    if (m_nextSize >= 0) size = m_nextSize;
    // mtime is passed on as read, which is -1 when its field is not a number.
    const qint64 mtime = number(h + 136, 12);
    if (size < 0) return fail(QStringLiteral("a damaged header (size)"));
    const char type = h[156];
    // Members are stored in whole blocks. A 1000-byte member leaves 1000 % 512 = 488 bytes, so it
    // gets 24 bytes of padding; a 1024-byte member gets none.
    m_pad = (Block - size % Block) % Block;
    m_left = size;

    if (type == 'L' || type == 'K' || type == 'x') {
        // The name or record is gathered in memory, so its size is capped at MaxMeta.
        if (size > MaxMeta) return fail(QStringLiteral("a name longer than tar writes"));
        m_meta.clear();
        // An empty meta member has neither data nor padding, so the next header follows directly.
        m_state = m_left == 0 ? Header : type == 'L' ? LongName : type == 'K' ? LongLink : Pax;
        return true;
    }

    // A name from a long name or pax record replaces the header's 100-byte name field.
    QByteArray rawName = m_nextName;
    if (rawName.isEmpty()) {
        rawName = field(h, 100);
        // POSIX ustar keeps the name's beginning in the prefix field.
        if (memcmp(h + 257, "ustar\0", 6) == 0 && h[345] != 0) rawName = field(h + 345, 155) + '/' + rawName;
    }
    QByteArray rawLink = m_nextLink.isEmpty() ? field(h + 157, 100) : m_nextLink;
    // Because they are taken and cleared here, the names and size from meta members apply to this
    // one member only.
    m_nextName.clear();
    m_nextLink.clear();
    m_nextSize = -1;

    // '0', NUL and '7' are all treated as regular files.
    if (type == '0' || type == '\0' || type == '7') {
        const QString name = cleanName(rawName);
        if (name.isEmpty()) return fail(QStringLiteral("a member named outside its folder: %1").arg(QString::fromLocal8Bit(rawName).left(200)));
        if (m_sink.Begin) m_sink.Begin(name, size, mtime);
        m_state = m_left > 0 ? FileData : Header; // an empty file has no padding either
        return true;
    }
    if (type == '1') {
        const QString name = cleanName(rawName);
        // The link target must also stay below the root, and a link passes no bytes to the sink.
        const QString target = cleanName(rawLink);
        if (name.isEmpty() || target.isEmpty())
            return fail(QStringLiteral("a link named outside its folder: %1").arg(QString::fromLocal8Bit(rawName).left(200)));
        if (m_sink.Link) m_sink.Link(name, target);
    }
    // Folders, links and the rest carry no file bytes of their own here.
    m_state = m_left > 0 ? Skip : Header;
    return true;
}
