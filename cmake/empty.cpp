// Placeholder object for a library directory that has no module yet.
namespace {
[[maybe_unused]] int qv_empty_translation_unit;
}
