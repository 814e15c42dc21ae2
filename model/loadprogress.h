#pragma once
// How far the load of a whole network got, for a window that shows it:
// told on the loading thread to the listener of the innermost scope alive.

#include <functional>

namespace pelta::model {

class LoadProgressScope {
public:
    explicit LoadProgressScope(std::function<void(int percent)> listener);
    ~LoadProgressScope();
    LoadProgressScope(const LoadProgressScope&) = delete;
    LoadProgressScope& operator=(const LoadProgressScope&) = delete;

private:
    friend void tellLoadProgress(int percent);
    std::function<void(int)> listener_;
    LoadProgressScope* outer_;
};

// Tells the listener, when there is one, that the load reached `percent`.
void tellLoadProgress(int percent);

} // namespace pelta::model
