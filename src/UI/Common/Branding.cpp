/*
 * Finds the resource folder, loads the icon and the logo from it and renders them at the size
 * asked for. The static calls go through one shared Images object, built on first use from the
 * first candidate folder that exists. Sizes come in as points and are multiplied by the primary
 * screen's pixel ratio, which the resulting pixmap then carries. An image that fails to load
 * leaves its member empty, and the fallbacks are chosen at drawing time.
 */
#include "UI/Common/Branding.h"

#include "UI/Common/Theme.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <cmath>
#include <dlfcn.h>
#include <system_error>

namespace quorvelin {

namespace {

constexpr const char* kIconFile = "MenuBarIcon.png";
constexpr const char* kLogoFile = "Logo.svg";
constexpr QLatin1StringView kFallbackSymbol("arrow.triangle.branch");

double pixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

QPixmap emptyImage(double width, double height) {
    const double ratio = pixelRatio();
    // At ratio 2, 18 points become 36 pixels. The minimum of 1 avoids a null pixmap, which could
    // not be painted on.
    QPixmap pixmap(std::max(1, int(std::lround(width * ratio))),
                   std::max(1, int(std::lround(height * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The file that holds this module's code: the executable, or a shared library linking it.
std::filesystem::path moduleFile() {
    Dl_info info{};
    // Looking up this function's own address yields the file it was loaded from, which differs
    // from the executable when the code sits in a shared library. Resolving links matters because
    // candidateFolders() climbs from this path.
    if (::dladdr(reinterpret_cast<void*>(&moduleFile), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code error;
        const auto resolved = std::filesystem::canonical(info.dli_fname, error);
        if (!error) {
            return resolved;
        }
    }
    return std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
}

} // namespace

std::vector<std::filesystem::path> Branding::candidateFolders(const std::filesystem::path& appDir,
                                                              const std::filesystem::path& moduleFile) {
    // For /opt/q/bin and /opt/q/lib/libq.so this gives /opt/q/share/quorvelin, /opt/q/bin and
    // /opt/q.
    return {appDir.parent_path() / "share" / "quorvelin", appDir, moduleFile.parent_path().parent_path()};
}

std::filesystem::path Branding::findResources(const std::vector<std::filesystem::path>& candidates,
                                              const std::filesystem::path& fallback) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        const auto bundle = candidate / kBundleName;
        // With the error argument, a folder that cannot be examined counts as not found instead of
        // throwing.
        if (std::filesystem::is_directory(bundle, error)) {
            return bundle;
        }
    }
    return fallback;
}

Branding::Images::Images(const std::filesystem::path& folder) {
    QImage icon;
    if (icon.load(qtPath(folder / kIconFile), "PNG")) {
        m_source = icon;
    }
    const QString logo = qtPath(folder / kLogoFile);
    if (QFile::exists(logo)) {
        auto renderer = std::make_unique<QSvgRenderer>(logo);
        if (renderer->isValid()) {
            m_vector = std::move(renderer);
        }
    }
}

// Defined here, where QSvgRenderer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Branding::Images::~Images() = default;

QPixmap Branding::Images::velin(double size) const {
    if (m_source) {
        const double ratio = pixelRatio();
        const int pixels = std::max(1, int(std::lround(size * ratio)));
        // Scaled straight to device pixels, then tagged with the ratio so that it measures `size`
        // points. A source that is not square is stretched to one.
        QPixmap copy = QPixmap::fromImage(
            m_source->scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        copy.setDevicePixelRatio(ratio);
        return copy;
    }
    // A template image, as the system's symbol would be: drawn in the text colour.
    if (Theme::hasSymbol(kFallbackSymbol)) {
        return Theme::symbol(kFallbackSymbol, size, Theme::text());
    }
    return emptyImage(size, size);
}

std::optional<QPixmap> Branding::Images::logo(double width) const {
    if (!m_vector) {
        return std::nullopt;
    }
    const QSizeF natural = m_vector->defaultSize();
    // Written as a negation so that NaN is refused along with zero, before the division below.
    if (!(natural.width() > 0)) {
        return std::nullopt;
    }
    // A 300 × 200 logo at width 100 gets height 67, from 66.67.
    const double height = std::round(width * (natural.height() / natural.width()));
    QPixmap copy = emptyImage(width, height);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    m_vector->render(&painter, QRectF(0, 0, width, height));
    return copy;
}

const Branding::Images& Branding::images() {
    // Built once, on the first call, so the application object must exist by then and later
    // changes to the folder go unnoticed.
    static const Images resources([] {
        const std::filesystem::path appDir(QCoreApplication::applicationDirPath().toStdString());
        return findResources(candidateFolders(appDir, moduleFile()), appDir);
    }());
    return resources;
}

QPixmap Branding::velin(double size) {
    return images().velin(size);
}

std::optional<QPixmap> Branding::logo(double width) {
    return images().logo(width);
}

std::optional<std::string> Branding::build() {
#ifdef QUORVELIN_BUILD_NUMBER
    const std::string number = QUORVELIN_BUILD_NUMBER;
    // A build number defined as empty counts as absent.
    if (!number.empty()) {
        return number;
    }
#endif
    return std::nullopt;
}

} // namespace quorvelin
