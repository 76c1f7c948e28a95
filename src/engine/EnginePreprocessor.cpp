#include "engine/EnginePreprocessor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
constexpr int MaxIncludeDepth = 20;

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
    Vars[QStringLiteral("local_ip_v4")] = QStringLiteral("192.0.2.1");
}

void TEnginePreprocessor::reset()
{
    Files.clear();
    Origins.clear();
    Undefined.clear();
    Problems.clear();
    m_index.clear();
    m_lines = 0;
}

int TEnginePreprocessor::fileIndex(const QString& path)
{
    const auto it = m_index.constFind(path);
    if (it != m_index.constEnd()) return *it;
    Files << path;
    m_index.insert(path, int(Files.size()) - 1);
    return int(Files.size()) - 1;
}

const QStringList& TEnginePreprocessor::linesOf(const QString& path, bool* ok)
{
    auto it = m_cache.find(path);
    if (it == m_cache.end()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            static const QStringList none;
            *ok = false;
            return none;
        }
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        for (QString& l : lines)
            if (l.endsWith(u'\r')) l.chop(1);
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        it = m_cache.insert(path, lines);
    }
    *ok = true;
    return *it;
}

QString TEnginePreprocessor::Assemble(const QString& rootFile)
{
    reset();
    QString out;
    const QString path = QFileInfo(rootFile).absoluteFilePath();
    const int idx = fileIndex(path);
    bool ok = false;
    const QStringList& lines = linesOf(path, &ok);
    if (!ok) {
        Problems.push_back({idx, 0, rootFile, path, true, QString()});
        return out;
    }
    process(lines, idx, QFileInfo(path).absolutePath(), 0, out);
    return out;
}

QString TEnginePreprocessor::AssembleText(const QString& text, const QString& folder)
{
    reset();
    QString out;
    process(text.split(u'\n'), -1, QDir(folder).absolutePath(), 0, out);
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

QString TEnginePreprocessor::attribute(const QString& line, const char* name)
{
    // name="value", the name in any letter case, as the engine finds it.
    const QString key = QLatin1String(name) + u'=';
    int at = line.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    at += int(key.size());
    if (at >= line.size() || line[at] != u'"') return {};
    const int end = line.indexOf(u'"', at + 1);
    return end < 0 ? QString() : line.mid(at + 1, end - at - 1);
}

QString TEnginePreprocessor::expand(const QString& line, int fileIdx, int lineNo)
{
    int at = line.indexOf(QLatin1String("$${"));
    if (at < 0) return line;
    QString result;
    int pos = 0;
    while (at >= 0) {
        const int end = line.indexOf(u'}', at + 3);
        if (end < 0) break;
        result += QStringView(line).mid(pos, at - pos);
        const QString name = line.mid(at + 3, end - at - 3);
        const auto v = Vars.constFind(name);
        if (v != Vars.constEnd()) result += *v;
        else Undefined.push_back({fileIdx, lineNo, name});
        pos = end + 1;
        at = line.indexOf(QLatin1String("$${"), pos);
    }
    result += QStringView(line).mid(pos);
    return result;
}

void TEnginePreprocessor::include(const QString& folder, const QString& pattern, int level, QString& out, int fileIdx,
                                  int line)
{
    const QString full = QDir::isAbsolutePath(pattern) ? pattern : folder + u'/' + pattern;
    const QFileInfo fi(full);
    const QString namePattern = fi.fileName();
    QStringList paths;
    if (!hasWildcard(namePattern)) {
        if (!fi.isFile()) {
            Problems.push_back({fileIdx, line, pattern, QDir::cleanPath(full), true, QString()});
            return;
        }
        paths << QDir::cleanPath(fi.absoluteFilePath());
    } else {
        const QDir dir(fi.absolutePath());
        QStringList names = dir.entryList({namePattern}, QDir::Files, QDir::NoSort);
        // Byte order of the names, as the engine reads them.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        for (const QString& n : names) paths << QDir::cleanPath(dir.absoluteFilePath(n));
    }
    for (const QString& p : paths) {
        const int idx = fileIndex(p);
        if (Excluded.contains(p)) continue;
        bool ok = false;
        const QStringList& lines = linesOf(p, &ok);
        if (!ok) {
            Problems.push_back({fileIdx, line, pattern, p, false, QStringLiteral("cannot be read")});
            continue;
        }
        process(lines, idx, QFileInfo(p).absolutePath(), level + 1, out);
    }
}

void TEnginePreprocessor::process(const QStringList& lines, int fileIdx, const QString& folder, int level, QString& out)
{
    if (level > MaxIncludeDepth) {
        Problems.push_back({fileIdx, 0, QString(), QString(), false, QStringLiteral("includes are nested too deep")});
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = expand(lines[i], fileIdx, i + 1);
        const int directive = line.indexOf(QLatin1String("x-pre-process"), 0, Qt::CaseInsensitive);
        if (directive >= 0) {
            const QString rest = line.mid(directive);
            const QString cmd = attribute(rest, "cmd").toLower();
            const QString data = attribute(rest, "data");
            if (cmd == QLatin1String("include")) {
                include(folder, data, level, out, fileIdx, i + 1);
            } else if (cmd == QLatin1String("set") || cmd == QLatin1String("exec-set")
                       || cmd == QLatin1String("env-set") || cmd == QLatin1String("stun-set")) {
                const int eq = data.indexOf(u'=');
                if (eq > 0) Vars.insert(data.left(eq).trimmed(), data.mid(eq + 1));
            }
            continue;
        }
        if (level > 0 && (line.contains(QLatin1String("<include>")) || line.contains(QLatin1String("</include>"))))
            continue;
        QString kept = line;
        // An XML declaration of an included file would stand inside the
        // document; the engine's parser passes over it.
        if (level > 0 && kept.contains(QLatin1String("<?xml"))) {
            const int a = kept.indexOf(QLatin1String("<?xml"));
            const int b = kept.indexOf(QLatin1String("?>"), a);
            if (b > a) kept.remove(a, b + 2 - a);
        }
        out += kept;
        out += u'\n';
        Origins.push_back({fileIdx, i + 1});
        ++m_lines;
    }
}
