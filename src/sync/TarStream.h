#pragma once
// Reads a tar stream as it arrives, in pieces of any size, and hands the
// bytes of each regular file to a sink. Understands what GNU tar writes
// (ustar and GNU headers, GNU long names, pax path/size records, hard links
// to an earlier member); directories and other special members are passed
// over. Member names are given as they are in the stream, less a leading
// "./"; a name that would leave its folder ("..", absolute) is an error.
#include <QByteArray>
#include <QString>
#include <functional>

class TTarStreamReader {
public:
    struct TSink {
        // A regular file begins; its bytes follow through Data.
        std::function<void(const QString& name, qint64 size, qint64 mtime)> Begin;
        std::function<void(const char* bytes, qint64 size)> Data;
        // A hard link to an earlier member of the stream.
        std::function<void(const QString& name, const QString& target)> Link;
    };
    explicit TTarStreamReader(TSink sink) : m_sink(std::move(sink)) {}

    // False once the stream is found damaged (Error() says how); later
    // pieces are then ignored.
    bool Write(const char* bytes, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // True when the stream ended cleanly: its end blocks came, no error.
    bool Complete() const { return m_error.isEmpty() && m_state == End; }
    QString Error() const { return m_error; }

private:
    enum TState { Header, FileData, Padding, LongName, LongLink, Pax, Skip, End };
    bool header(const char* h);
    bool fail(const QString& why);

    TSink m_sink;
    TState m_state = Header;
    char m_block[512];
    qint64 m_have = 0;       // bytes of m_block filled
    qint64 m_left = 0;       // bytes of the current member's data still to come
    qint64 m_pad = 0;        // padding after it
    QByteArray m_meta;       // a long name or pax record being read
    QByteArray m_nextName;   // from a long name or pax record, for the next member
    QByteArray m_nextLink;
    qint64 m_nextSize = -1;  // from a pax record
    QString m_error;
};
