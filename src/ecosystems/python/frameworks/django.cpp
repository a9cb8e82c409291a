#include <optional>
#include <string>
#include <utility>

#include "base/repo_path.h"
#include "ecosystems/python/frameworks/detail/declared_framework.h"
#include "ecosystems/python/frameworks/frameworks.h"
#include "fileset/file_set.h"

namespace vossik {

FrameworkDetection detect_django(const PythonDetectorContext& context) {
    FrameworkDetection detection = detail::detect_declared_framework(context, "django");
    // A project that declares Django nowhere (vendored, or installed by hand)
    // still shows itself through the settings variable that manage.py sets.
    if (!detection.framework) {
        const std::string path = join_repository_path(context.directory, "manage.py");
        const std::optional<std::string> text = file_set_read(context.file_set, path);
        if (text && text->find("DJANGO_SETTINGS_MODULE") != std::string::npos) {
            Evidence evidence;
            evidence.kind = EvidenceKind::marker_file;
            evidence.path = path;
            evidence.detail = "manage.py sets DJANGO_SETTINGS_MODULE";
            detection.evidence.push_back(std::move(evidence));
            detection.framework = "django";
        }
    }
    detail::add_setup_py_evidence(context, "django", detection);
    return detection;
}

}  // namespace vossik
