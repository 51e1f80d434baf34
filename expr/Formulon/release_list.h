#ifndef FORMULON_RELEASE_LIST_H
#define FORMULON_RELEASE_LIST_H

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace formulon {

// Everything a value record may point to (texts, names, string literals,
// argument lists, texts handed back by the host) lives here until the host
// calls ClearMemory. The list is an arena: blocks never move and are never
// freed one by one, so every pointer in every record of every evaluation
// since the last release stays valid. Releasing keeps the first chunk so
// that a host clearing after each evaluation runs in constant memory.
class CReleaseList {
 public:
  CReleaseList();

  void* Allocate(std::size_t size, std::size_t align);
  template <class T>
  T* AllocateArray(std::size_t count) {
    return static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
  }
  // A NUL-terminated copy of `text`.
  const char* Copy(std::string_view text);
  void Release();

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> data;
    std::size_t size;
  };
  void AddChunk(std::size_t atLeast);

  std::vector<Chunk> m_chunks;
  std::size_t m_used = 0;  // bytes used in the last chunk
};

}  // namespace formulon

#endif
