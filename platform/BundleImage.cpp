#include "platform/BundleImage.h"

#include <map>

// The images are compiled into the static platform library; registering them by hand keeps the
// linker from dropping them. Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterBundleImages() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)registered;
}

namespace platform {

const QImage& BundleImage(const QString& name) {
    RegisterBundleImages();
    // A map: references to its values stay valid as it grows.
    static std::map<QString, QImage> images;
    auto found = images.find(name);
    if (found == images.end())
        found = images.emplace(name, QImage(QStringLiteral(":/images/") + name)).first;
    return found->second;
}

}  // namespace platform
