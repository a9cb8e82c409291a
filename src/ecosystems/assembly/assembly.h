// The assembly of applications: what the ecosystems found becomes the final
// list of Application records. This is where a record turns into an
// application or not, where technologies get their kind, role and
// confidence, where a Node project joins the application of its directory or
// becomes one of its own, where evidence is ordered and de-duplicated, and
// where an application without a primary technology is dropped. It reads no
// file and keeps no state; it takes the Python records over and moves what it
// keeps, since declarations can number in the hundreds of thousands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/node_detection.h"
#include "ecosystems/python/python_app.h"
#include "model/records.h"

namespace vossik {

// The whole assembly: one application per Python record that is an
// application, then every Node project merged in project order, then the
// survivors (those with a primary technology) sorted by application_dir.
[[nodiscard]] std::vector<Application> assemble_applications(std::vector<PythonAppRecord> python_records,
                                                             const NodeFindings& node_findings);

// The application of one Python record: the "python" language technology and
// one primary framework technology per framework name, the entrypoint of the
// first finding that has one, the record's and the findings' diagnostics in
// the common order without repeats, and the rest of the record.
[[nodiscard]] Application application_from_python_record(PythonAppRecord record);

// Merges one Node project into `target`, the application of its directory
// (null when there is none), or else appends a new application for it to
// `applications` when it has a meta-framework or is a standalone Vite
// project; otherwise the project contributes nothing.
void merge_node_project(std::vector<Application>& applications, Application* target,
                        const NodeProjectRecord& project);

// Whether a Node project brings a primary technology of its own: a
// meta-framework, or Vite as a standalone application.
bool node_project_makes_application(const NodeProjectRecord& project);

// One evidence record per Node evidence string, in their order: config and
// marker paths as marker files, declarations as "dependency-declared" at the
// package.json, other paths as marker files at themselves.
[[nodiscard]] std::vector<Evidence> build_evidence_list(const std::vector<std::string_view>& evidence,
                                                        std::string_view manifest_path);

// Removes every application without a "primary" technology and sorts the
// rest by application_dir (stable).
void settle_application_list(std::vector<Application>& applications);

// After a Node project joined `application`: technologies, dependency sets
// and build scripts in their orders; evidence rebuilt from the technologies
// (borrowing their texts, see `ordered_technology_evidence`);
// VX101 when there are several primary technologies; diagnostics ordered and
// de-duplicated.
void finish_joined_application(Application& application);

// --- Shared rules ---------------------------------------------------------

// Merges `technology` into the first entry with the same name and kind (its
// role becomes primary when the new one is, never the other way; evidence is
// combined, ordered and de-duplicated; its confidence stays), or appends it.
void merge_technology(std::vector<Technology>& technologies, Technology technology);

// Technologies ordered by (role, kind, name), so primary frameworks lead.
void sort_technologies(std::vector<Technology>& technologies);

// Dependency sets ordered by (ecosystem, package manager), an absent manager
// first.
void sort_dependency_sets(std::vector<DependencySet>& dependencies);

// The names of the primary technologies, in list order.
[[nodiscard]] std::vector<std::string> collect_primary_names(const std::vector<Technology>& technologies);

// Whether some technology has the role "primary".
[[nodiscard]] bool has_primary_technology(const std::vector<Technology>& technologies);

// The applications that have a primary technology, in their order.
void retain_with_primary(std::vector<Application>& applications);

// Removes every entry equal in kind, path and detail to the entry kept
// before it; the first of each run stays.
void dedup_evidence(std::vector<Evidence>& evidence);

// Orders the evidence stably by path, then kind, then detail, bytewise
// (spans are not compared), then `dedup_evidence`.
void order_and_dedup_evidence(std::vector<Evidence>& evidence);

// The concatenated evidence of the technologies, ordered and de-duplicated
// as `order_and_dedup_evidence` does. Its texts are borrowed from the
// technologies' records (see SharedText::borrowed): the list is for the
// record that holds these technologies, and is made again whenever they
// change.
[[nodiscard]] std::vector<Evidence> ordered_technology_evidence(const std::vector<Technology>& technologies);

// The "dependency-declared" evidence of every Python declaration named
// exactly "cross-inertia", set by set and in declaration order, with the
// declaration's raw text and group as detail.
[[nodiscard]] std::vector<Evidence> collect_cross_inertia_evidence(const std::vector<DependencySet>& dependencies);

// The argument vector of a build script command: the command split into
// words at blanks and tabs. Absent whenever a shell would run something other
// than those words: a shell metacharacter, white space other than blank and
// tab (a shell does not split there), a first word that assigns a variable
// ("NODE_ENV=production vite build"), a word holding "*", "?" or "[", or a
// word beginning with "~" or "#"; also absent for a command of no word.
[[nodiscard]] std::optional<std::vector<std::string>> build_script_argv(std::string_view command);

// The build script named "build" of a manifest: its command with the argument
// vector above, the package manager (its version only when a manager is
// known) and the manifest as source, without span.
[[nodiscard]] BuildScript make_build_script(std::string command, std::optional<PackageManager> package_manager,
                                            std::optional<std::string> package_manager_version,
                                            SharedText manifest_path);

// The 14 characters that make a command need a shell.
inline constexpr std::string_view kShellMetacharacters = "|&;<>()$`\\\n\r\"'";

}  // namespace vossik
