// An image-format plug-in that reads nothing: the code it carries only leaves a mark
// ("marker", holding the user id it ran as) beside its file when Qt loads it, so a
// test sees whether a start took plug-ins from a folder the environment named.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QImageIOPlugin>
#include <string>

namespace {

void LeaveMark()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LeaveMark), &info) == 0 || !info.dli_fname) return;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "marker";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = "uid " + std::to_string(::geteuid()) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace

class MarkerImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "MarkerImagePlugin.json")

public:
    MarkerImagePlugin() { LeaveMark(); }
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }
};

#include "MarkerImagePlugin.moc"
