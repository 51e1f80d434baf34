/*
 * Hands out blocks by bumping an offset in the newest chunk; a request that does not fit opens a
 * new chunk at least twice the last one's size, and Release keeps only the first.
 */
#include "release_list.h"

#include <algorithm>
#include <cstring>

namespace formulon {

namespace {
constexpr std::size_t kFirstChunkSize = 16 * 1024;
}

CReleaseList::CReleaseList() { AddChunk(kFirstChunkSize); }

void CReleaseList::AddChunk(std::size_t atLeast) {
  const std::size_t size = std::max(atLeast, m_chunks.empty() ? kFirstChunkSize : m_chunks.back().size * 2);
  m_chunks.push_back(Chunk{std::unique_ptr<std::byte[]>(new std::byte[size]), size});
  m_used = 0;
}

void* CReleaseList::Allocate(std::size_t size, std::size_t align) {
  // Rounds the offset up to a multiple of align, which must be a power of two: 13 with align 8
  // gives 16.
  std::size_t start = (m_used + align - 1) & ~(align - 1);
  if (start + size > m_chunks.back().size) {
    AddChunk(size + align);
    start = 0;
  }
  m_used = start + size;
  return m_chunks.back().data.get() + start;
}

const char* CReleaseList::Copy(std::string_view text) {
  char* copy = static_cast<char*>(Allocate(text.size() + 1, 1));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void CReleaseList::Release() {
  if (m_chunks.size() > 1) m_chunks.resize(1);
  m_used = 0;
}

}  // namespace formulon
