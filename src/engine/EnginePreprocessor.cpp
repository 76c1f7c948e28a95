/*
 * Flattens engine configuration the way the engine's preprocessor reads it. It takes a root file
 * or given text, splits it into lines, expands $${name} variables, follows X-PRE-PROCESS include
 * directives recursively, records set-style variables in Vars, and appends every other line to one
 * byte array. For each output line, Origins records the file index into Files and the source line,
 * so FileOf and LineOf can map a 1-based output line back. Undefined variables and unreadable or
 * missing includes are collected in Undefined and Problems. reset clears that per-run state but
 * leaves m_cache, Vars and Excluded alone, so values set by one run remain in the next.
 */
#include "engine/EnginePreprocessor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <string>

namespace {
// Level 0 is the root, so levels 0 through 20 are processed and the first file at level 21 is
// reported instead.
constexpr int MaxIncludeDepth = 20;

// Where "X-PRE-PROCESS" (any letter case) begins in the line, or npos. Runs
// on every line, so it looks only at the dashes.
size_t findDirective(std::string_view line)
{
    static constexpr std::string_view word = "x-pre-process";
    for (size_t at = line.find('-'); at != std::string_view::npos; at = line.find('-', at + 1)) {
        // A dash at position 0 has nothing before it, so it cannot be the dash after the leading
        // x.
        if (at == 0) continue;
        // The word's first dash is its second character. For "<X-PRE-PROCESS", the dash is at 2,
        // so matching starts at 1.
        const size_t begin = at - 1;
        // Later dashes lie further right, so once the word no longer fits, none of them can match.
        if (begin + word.size() > line.size()) return std::string_view::npos;
        size_t i = 0;
        while (i < word.size() && char(std::tolower(static_cast<unsigned char>(line[begin + i]))) == word[i]) ++i;
        if (i == word.size()) return begin;
    }
    return std::string_view::npos;
}

// name="value" of a directive, the name in any letter case, as the engine finds it.
QString attribute(std::string_view line, std::string_view name)
{
    std::string lower(line);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string key = std::string(name) + "=\"";
    const size_t at = lower.find(key);
    if (at == std::string::npos) return {};
    const size_t begin = at + key.size();
    const size_t end = line.find('"', begin);
    // A value with no closing quote yields an empty string.
    if (end == std::string_view::npos) return {};
    return QString::fromUtf8(line.data() + begin, qsizetype(end - begin));
}

// Whether the text up to end is inside a comment, starting in the given state.
bool commentStateAfter(std::string_view text, bool inComment, size_t end)
{
    size_t pos = 0;
    while (pos < end) {
        // Each marker that starts before end flips the state. Starting outside, "a <!-- b --> c
        // <!--" ends inside a comment.
        const size_t next = inComment ? text.find("-->", pos) : text.find("<!--", pos);
        if (next == std::string_view::npos || next >= end) break;
        inComment = !inComment;
        pos = next + (inComment ? 4 : 3);
    }
    return inComment;
}

bool hasWildcard(const QString& s)
{
    return s.contains(u'*') || s.contains(u'?') || s.contains(u'[');
}
} // namespace

QStringList TEnginePreprocessor::EngineVariables()
{
    return {QStringLiteral("hostname"),        QStringLiteral("local_ip_v4"),   QStringLiteral("local_mask_v4"),
            QStringLiteral("local_ip_v6"),     QStringLiteral("switch_serial"), QStringLiteral("base_dir"),
            QStringLiteral("recordings_dir"),  QStringLiteral("sound_prefix"),  QStringLiteral("sounds_dir"),
            QStringLiteral("conf_dir"),        QStringLiteral("log_dir"),       QStringLiteral("run_dir"),
            QStringLiteral("db_dir"),          QStringLiteral("mod_dir"),       QStringLiteral("htdocs_dir"),
            QStringLiteral("script_dir"),      QStringLiteral("temp_dir"),      QStringLiteral("grammar_dir"),
            QStringLiteral("fonts_dir"),       QStringLiteral("images_dir"),    QStringLiteral("certs_dir"),
            QStringLiteral("storage_dir"),     QStringLiteral("cache_dir"),     QStringLiteral("data_dir"),
            QStringLiteral("localstate_dir"),  QStringLiteral("core_uuid"),     QStringLiteral("zrtp_enabled"),
            QStringLiteral("nat_public_addr"), QStringLiteral("nat_private_addr"), QStringLiteral("nat_type")};
}

TEnginePreprocessor::TEnginePreprocessor()
{
    // Their values are the server's; placeholders do for a check.
    for (const QString& name : EngineVariables()) Vars.insert(name, QStringLiteral("engine-") + name);
    // local_ip_v4 gets an address-shaped value in place of its placeholder.
    Vars[QStringLiteral("local_ip_v4")] = QStringLiteral("192.0.2.1");
}

void TEnginePreprocessor::reset()
{
    Files.clear();
    Origins.clear();
    Undefined.clear();
    Problems.clear();
    m_index.clear();
    m_inComment = false;
}

// Each path gets one index, its position in Files. A repeated path returns the index it already
// has.
int TEnginePreprocessor::fileIndex(const QString& path)
{
    const auto it = m_index.constFind(path);
    if (it != m_index.constEnd()) return *it;
    Files << path;
    m_index.insert(path, int(Files.size()) - 1);
    return int(Files.size()) - 1;
}

QByteArray TEnginePreprocessor::contentOf(const QString& path, bool* ok)
{
    // Cached contents outlive reset, so a file read once is not read again in later runs.
    auto it = m_cache.constFind(path);
    if (it != m_cache.constEnd()) {
        *ok = true;
        return *it;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    const QByteArray content = f.readAll();
    m_cache.insert(path, content);
    *ok = true;
    return content;
}

QByteArray TEnginePreprocessor::AssembleUtf8(const QString& rootFile)
{
    reset();
    QByteArray out;
    const QString path = QFileInfo(rootFile).absoluteFilePath();
    const int idx = fileIndex(path);
    bool ok = false;
    const QByteArray content = contentOf(path, &ok);
    if (!ok) {
        Problems.push_back({idx, 0, rootFile, path, true, QString()});
        return out;
    }
    process(content, idx, QFileInfo(path).absolutePath(), 0, out);
    return out;
}

QByteArray TEnginePreprocessor::AssembleTextUtf8(const QByteArray& text, const QString& folder)
{
    reset();
    QByteArray out;
    // Index -1 marks lines of the given text, and FileOf returns an empty string for them.
    process(text, -1, QDir(folder).absolutePath(), 0, out);
    return out;
}

QString TEnginePreprocessor::FileOf(int resultLine) const
{
    if (resultLine < 1 || resultLine > int(Origins.size())) return {};
    const int f = Origins[size_t(resultLine - 1)].File;
    return f < 0 ? QString() : Files[f];
}

int TEnginePreprocessor::LineOf(int resultLine) const
{
    if (resultLine < 1 || resultLine > int(Origins.size())) return 0;
    return Origins[size_t(resultLine - 1)].Line;
}

QByteArray TEnginePreprocessor::expand(std::string_view line, int fileIdx, int lineNo)
{
    QByteArray result;
    size_t pos = 0;
    size_t at = line.find("$${");
    while (at != std::string_view::npos) {
        // An unterminated $${ stops the expansion, and the rest of the line is copied as it is.
        const size_t end = line.find('}', at + 3);
        if (end == std::string_view::npos) break;
        result.append(line.data() + pos, qsizetype(at - pos));
        const QString name = QString::fromUtf8(line.data() + at + 3, qsizetype(end - at - 3));
        const auto v = Vars.constFind(name);
        if (v != Vars.constEnd()) result += v->toUtf8();
        else Undefined.push_back({fileIdx, lineNo, name, commentStateAfter(line, m_inComment, at)});
        pos = end + 1;
        at = line.find("$${", pos);
    }
    result.append(line.data() + pos, qsizetype(line.size() - pos));
    return result;
}

void TEnginePreprocessor::include(const QString& folder, const QString& pattern, int level, QByteArray& out,
                                  int fileIdx, int line)
{
    // Relative patterns resolve against the folder of the file that contains the directive.
    const QString full = QDir::isAbsolutePath(pattern) ? pattern : folder + u'/' + pattern;
    const QFileInfo fi(full);
    const QString namePattern = fi.fileName();
    QStringList paths;
    if (!hasWildcard(namePattern)) {
        if (!fi.isFile()) {
            // A named file that is missing is reported. A wildcard that matches nothing adds no
            // problem.
            Problems.push_back({fileIdx, line, pattern, QDir::cleanPath(full), true, QString()});
            return;
        }
        paths << QDir::cleanPath(fi.absoluteFilePath());
    } else {
        const QDir dir(fi.absolutePath());
        const QStringList names = dir.entryList({namePattern}, QDir::Files, QDir::NoSort);
        // Byte order of the names, as the engine reads them.
        std::vector<std::pair<QByteArray, QString>> sorted;
        sorted.reserve(size_t(names.size()));
        for (const QString& n : names) sorted.emplace_back(n.toUtf8(), n);
        // Pairs compare by their UTF-8 bytes first, so the order is byte order and does not depend
        // on the locale.
        std::sort(sorted.begin(), sorted.end());
        const QString base = QDir::cleanPath(dir.absolutePath()) + u'/';
        for (const auto& n : sorted) paths << base + n.second;
    }
    for (const QString& p : paths) {
        // The index is taken before the exclusion check, so excluded files still appear in Files.
        const int idx = fileIndex(p);
        if (Excluded.contains(p)) continue;
        bool ok = false;
        const QByteArray content = contentOf(p, &ok);
        if (!ok) {
            // A file that cannot be read is reported, and the remaining matches are still
            // processed.
            Problems.push_back({fileIdx, line, pattern, p, false, QStringLiteral("cannot be read")});
            continue;
        }
        process(content, idx, QFileInfo(p).absolutePath(), level + 1, out);
    }
}

void TEnginePreprocessor::process(const QByteArray& content, int fileIdx, const QString& folder, int level,
                                  QByteArray& out)
{
    if (level > MaxIncludeDepth) {
        Problems.push_back({fileIdx, 0, QString(), QString(), false, QStringLiteral("includes are nested too deep")});
        return;
    }
    const std::string_view all(content.constData(), size_t(content.size()));
    size_t pos = 0;
    int lineNo = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string_view::npos) nl = all.size();
        std::string_view raw = all.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        // Removing the carriage return lets CRLF files match the same way as LF files.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        QByteArray expanded;
        std::string_view line = raw;
        // Expansion happens before directive detection, so data may itself contain $${name}.
        if (raw.find("$${") != std::string_view::npos) {
            expanded = expand(raw, fileIdx, lineNo);
            line = std::string_view(expanded.constData(), size_t(expanded.size()));
        }
        const size_t directive = findDirective(line);
        if (directive != std::string_view::npos) {
            const std::string_view rest = line.substr(directive);
            const QString cmd = attribute(rest, "cmd").toLower();
            const QString data = attribute(rest, "data");
            if (cmd == QLatin1String("include")) {
                include(folder, data, level, out, fileIdx, lineNo);
            } else if (cmd == QLatin1String("set") || cmd == QLatin1String("exec-set")
                       || cmd == QLatin1String("env-set") || cmd == QLatin1String("stun-set")) {
                // The split is at the first '='. With eq > 0 the name cannot be empty, and a later
                // set of the same name overwrites the earlier value. The value only affects lines
                // that come after it.
                const int eq = data.indexOf(u'=');
                if (eq > 0) Vars.insert(data.left(eq).trimmed(), data.mid(eq + 1));
            }
            // Directive lines produce no output and no Origins entry, so Origins stays aligned
            // with the output lines.
            continue;
        }
        if (level > 0) {
            // The whole line is dropped, together with any other text on it.
            if (line.find("<include>") != std::string_view::npos || line.find("</include>") != std::string_view::npos)
                continue;
            // An XML declaration of an included file would stand inside the
            // document; the engine's parser passes over it.
            const size_t a = line.find("<?xml");
            if (a != std::string_view::npos) {
                const size_t b = line.find("?>", a);
                if (b != std::string_view::npos) {
                    // Text before the declaration and text after its closing ?> are both kept.
                    out.append(line.data(), qsizetype(a));
                    line = line.substr(b + 2);
                }
            }
        }
        out.append(line.data(), qsizetype(line.size()));
        out += '\n';
        // Lines outside a comment that contain no opener cannot change the state, so they are not
        // scanned.
        if (m_inComment || line.find("<!--") != std::string_view::npos)
            m_inComment = commentStateAfter(line, m_inComment, line.size());
        Origins.push_back({fileIdx, lineNo});
    }
}
