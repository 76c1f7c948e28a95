/*
 * Draws the main window's pictures on demand and caches them per position. Each position maps to a
 * theme picture name, a fallback style icon, a flip flag and a badge. The picture is rendered at
 * five sizes, flipped when marked, and given its badge. InitIconTheme sets the theme search paths
 * and the theme name that the theme lookups in build use. A name no theme supplies falls back to
 * the style's standard icon.
 */
#include "ui/kxIcons.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QStyle>

namespace KxIcons {

namespace {

// Each picture is rendered once for every size in this list, and all the results go into one icon.
const int kSizes[] = {16, 22, 24, 32, 48};

enum TBadge { bNone, bAdd, bEdit, bDelete };

struct TImageDef {
    const char* base; // theme name of the picture
    bool flipped;     // drawn upside down (the outbound picture mirrors the inbound one)
    TBadge badge;
    QStyle::StandardPixmap fallback;
};

// Section pictures at positions 0, 4, 8, ..., 20; each followed by add, edit, delete.
struct TSection {
    const char* base;
    bool flipped;
};
const TSection kSections[] = {{"modem", false},          {"call-start", false},      {"system-users", false},
                              {"network-server", false}, {"emblem-downloads", false}, {"emblem-downloads", true}};

// Positions 0 to 23 follow one pattern: index / 4 picks the section and index % 4 the badge. For
// example, 17 gives section 4 with badge 1 (add).
TImageDef definition(int index)
{
    if (index >= 0 && index < 24) {
        const TSection& s = kSections[index / 4];
        return {s.base, s.flipped, TBadge(index % 4), QStyle::SP_DirIcon};
    }
    switch (index) {
    case imgGlobals: return {"preferences-system", false, bNone, QStyle::SP_ComputerIcon};
    case imgExit: return {"application-exit", false, bNone, QStyle::SP_DialogCloseButton};
    case imgSettings: return {"preferences-other", false, bNone, QStyle::SP_FileDialogDetailedView};
    case imgHelp: return {"help-browser", false, bNone, QStyle::SP_DialogHelpButton};
    case imgCommit: return {"emblem-default", false, bNone, QStyle::SP_DialogApplyButton};
    case imgHome: return {"go-home", false, bNone, QStyle::SP_DirHomeIcon};
    case imgSave: return {"document-save", false, bNone, QStyle::SP_DialogSaveButton};
    // Any other position, such as 29 or 30, yields no base name, which build turns into an empty
    // icon.
    default: return {nullptr, false, bNone, QStyle::SP_CustomBase};
    }
}

QPixmap themePixmap(const char* name, int size)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    // A name the theme lacks gives a null pixmap, and build then tries the style's fallback.
    if (icon.isNull()) return {};
    return icon.pixmap(QSize(size, size));
}

// A round badge in the lower right corner: green plus, blue pencil, red cross.
void drawBadge(QPainter& p, int size, TBadge badge)
{
    // The badge is 56% of the icon's side but never under 8 pixels: 8.96 at size 16, about 26.9 at
    // size 48.
    const qreal d = qMax(8.0, size * 0.56);
    const QRectF r(size - d, size - d, d, d);
    const QColor fill = badge == bAdd ? QColor(0x2e, 0x9a, 0x3e)
                        : badge == bEdit ? QColor(0x2a, 0x6f, 0xc9)
                                         : QColor(0xcc, 0x2a, 0x2a);
    // The white outline is a sixteenth of the size and at least 1 pixel, so 3 pixels at size 48.
    p.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
    p.setBrush(fill);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF c = r.center();
    // Half-length of each mark: at size 32, d is 17.92 and each stroke reaches about 4.7 pixels
    // from the centre.
    const qreal a = d * 0.26;
    QPen mark(Qt::white, qMax(1.5, d * 0.17), Qt::SolidLine, Qt::RoundCap);
    p.setPen(mark);
    switch (badge) {
    case bAdd:
        p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
        break;
    case bDelete:
        p.drawLine(QPointF(c.x() - a, c.y() - a), QPointF(c.x() + a, c.y() + a));
        p.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
        break;
    case bEdit:
        // A pencil: a slanted stroke with its point at the lower left.
        p.drawLine(QPointF(c.x() - a, c.y() + a), QPointF(c.x() + a, c.y() - a));
        break;
    case bNone: break;
    }
}

QIcon build(int index)
{
    const TImageDef def = definition(index);
    if (!def.base) return {};
    QIcon result;
    for (int size : kSizes) {
        QPixmap base = themePixmap(def.base, size);
        if (base.isNull()) base = QApplication::style()->standardIcon(def.fallback).pixmap(size, size);
        // A size that neither the theme nor the style can supply is skipped, so the icon may hold
        // fewer than five pixmaps.
        if (base.isNull()) continue;
        // A transparent square canvas makes every pixmap exactly size by size and lets the badge
        // overlay the picture.
        QPixmap canvas(size, size);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // KeepAspectRatio can leave a non-square picture smaller than the canvas; it is drawn from
        // the top left corner.
        QPixmap scaled = base.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // mirrored(false, true) flips the picture vertically, so the flipped section shows the
        // shared picture upside down.
        if (def.flipped) scaled = QPixmap::fromImage(scaled.toImage().mirrored(false, true));
        p.drawPixmap(0, 0, scaled);
        if (def.badge != bNone) drawBadge(p, size, def.badge);
        // The painter is ended before the canvas is handed to the icon.
        p.end();
        result.addPixmap(canvas);
    }
    return result;
}

} // namespace

void InitIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& p : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
        if (!paths.contains(p) && QDir(p).exists()) paths << p;
    QIcon::setThemeSearchPaths(paths);
    // Adwaita is used when no theme is set or the set theme lacks a common icon; it is also the
    // fallback for names the chosen theme lacks.
    if (QIcon::themeName().isEmpty() || QIcon::fromTheme(QStringLiteral("go-home")).isNull())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon Image(int index)
{
    // Each position is built at most once per process, and the empty icons of unused positions are
    // cached too.
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.insert(index, build(index));
    return *it;
}

QIcon AppIcon()
{
    QIcon icon;
    // One resource file per size, named by its pixel size; addFile records each file against that
    // size.
    for (int size : {32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kestrix/kestrix-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap AppPicture(int size)
{
    // Takes the pixmap for that size from the icon whose files AppIcon lists.
    return AppIcon().pixmap(QSize(size, size));
}

} // namespace KxIcons
