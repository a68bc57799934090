#pragma once

#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSvgRenderer;

namespace quorvelin {

// The application's own images and build number. The images live in the resource folder
// "Quorvelin_QuorvelinCore.bundle", looked for once, in order: in the application's resource
// folder (<appdir>/../share/quorvelin), in the application's own folder, and in the folder that
// contains the folder of the module's code; without one, the application's folder stands in. The
// images are read once and never handed out: every call returns a resized copy. UI thread, with a
// QGuiApplication.
class Branding {
public:
    Branding() = delete;

    static constexpr const char* kBundleName = "Quorvelin_QuorvelinCore.bundle";

    // The menu-bar icon, size × size points, in its own colours; our "arrow.triangle.branch"
    // symbol when the icon is missing or unreadable. Never null.
    static QPixmap velin(double size);
    // The logo at `width` points wide, its height in proportion rounded to a whole point; absent
    // when the logo is missing, unreadable or of no width.
    static std::optional<QPixmap> logo(double width);
    // The build number given to the build (the CMake cache variable QUORVELIN_BUILD); absent without one.
    static std::optional<std::string> build();

    // The places to look for the resource folder, in order, for an application in `appDir` whose
    // code lies in the file `moduleFile`.
    static std::vector<std::filesystem::path> candidateFolders(const std::filesystem::path& appDir,
                                                               const std::filesystem::path& moduleFile);
    // The first candidate that holds a folder named kBundleName, else `fallback`.
    static std::filesystem::path findResources(const std::vector<std::filesystem::path>& candidates,
                                               const std::filesystem::path& fallback);

    // The two images of one resource folder, read at construction.
    class Images {
    public:
        explicit Images(const std::filesystem::path& folder);
        ~Images();
        Images(const Images&) = delete;
        Images& operator=(const Images&) = delete;

        QPixmap velin(double size) const;
        std::optional<QPixmap> logo(double width) const;

    private:
        std::optional<QImage> m_source;
        std::unique_ptr<QSvgRenderer> m_vector;
    };

private:
    static const Images& images();
};

} // namespace quorvelin
