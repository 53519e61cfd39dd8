#include "main/bundledFonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

#include "logger/logger.h"

QStringList bundledFontStack(const QStringList &registeredFamilies)
{
    QStringList stack;
    const auto take = [&](auto &&wanted) {
        for (const QString &family : registeredFamilies) {
            if (wanted(family) && !stack.contains(family))
                stack << family;
        }
    };
    take([](const QString &f) { return f.contains(QLatin1String("Noto Sans SC"), Qt::CaseInsensitive); });
    take([](const QString &f) { return f.contains(QLatin1String("Inter"), Qt::CaseInsensitive); });
    take([](const QString &) { return true; });
    return stack;
}

namespace {
// A font stored uncompressed in the resources is registered from the resource data where
// it lies, so the program's pages are the only copy; anything else is read as a file.
int addFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0) {
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                        qsizetype(resource.size()));
        return QFontDatabase::addApplicationFontFromData(data);
    }
    return QFontDatabase::addApplicationFont(path);
}
} // namespace

QStringList registerBundledFonts(const QString &directory)
{
    const QDir fonts(directory);
    if (!fonts.exists())
        return {};

    QStringList families;
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = addFont(fonts.absoluteFilePath(file));
        if (id < 0) {
            AppDebugStream() << "[Main] Failed to register bundled font" << file;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }
    if (families.isEmpty())
        return {};

    const QStringList stack = bundledFontStack(families);
    QFont font;
    font.setFamilies(stack);
    // Qt Quick draws its text from unhinted outlines and lays it out with design metrics, so
    // hinting changes nothing on screen; but with hinting on, FreeType's auto-hinter measures
    // Noto Sans SC's Chinese reference glyphs the first time a digit is laid out (the font maps
    // digits to its Han style), which pulls megabytes of the font into memory for Latin text.
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
    AppDebugStream() << "[Main] Bundled font stack:" << stack.join(QStringLiteral(", "));
    return stack;
}
