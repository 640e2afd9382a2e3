// Helpers for layers that own a list of child layers and let them go, often
// from the child's own event handling.
#ifndef VISTRAMA_CORE_UI_OWNED_LAYERS_H_
#define VISTRAMA_CORE_UI_OWNED_LAYERS_H_

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tesselo {

// Takes `layer` out of `layers` and out of its parent, then destroys it;
// false (nothing done) when the list does not hold it. Main thread.
template <class T>
bool DestroyOwnedLayer(std::vector<std::unique_ptr<T>>& layers, const T* layer) {
  auto it = std::find_if(layers.begin(), layers.end(),
                         [layer](const std::unique_ptr<T>& held) { return held.get() == layer; });
  if (it == layers.end()) return false;
  std::unique_ptr<T> taken = std::move(*it);
  layers.erase(it);
  taken->RemoveFromParent();
  return true;
}

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_OWNED_LAYERS_H_
