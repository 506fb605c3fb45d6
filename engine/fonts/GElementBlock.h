#pragma once
#include <cstddef>
#include <cstdint>

// The elements of a text string or escapement array: `count` elements of one
// or two bytes (8-bit codes, 16-bit codes or 16-bit signed values). A block
// owns its elements or borrows them from their owner; a block of count 0
// holds nothing, whatever it was given. Destroying an owning block frees the
// elements.
class GElementBlock {
public:
    enum Width : uint32_t {
        eWidth_Byte = 1,
        eWidth_Word = 2
    };

    // An owned block of `count` zero elements.
    GElementBlock(Width width, uint32_t count);
    // An owned copy of `count` elements.
    GElementBlock(Width width, uint32_t count, const void* elements);
    // Borrows `count` elements, which must outlive the block or its makeOwned.
    static GElementBlock* borrowing(Width width, uint32_t count, const void* elements);
    // Takes over `count` 16-bit elements made with new[]; the block frees them
    // with delete[] (at once when `count` is 0).
    static GElementBlock* adopting(uint32_t count, uint16_t* words);
    // An owned block of `count` elements, copies of `elements` or zeros when
    // it is null, kept with the block in one allocation.
    static GElementBlock* inlined(Width width, uint32_t count, const void* elements = nullptr);
    ~GElementBlock();
    GElementBlock(const GElementBlock&) = delete;
    GElementBlock& operator=(const GElementBlock&) = delete;

    // Frees a block of either kind: an inlined one is larger than the class,
    // so the deallocation is not told a size.
    static void operator delete(void* block) { ::operator delete(block); }

    // Copies borrowed elements into an owned array, before any is written.
    void makeOwned();
    // A block that owns nothing borrows `count` elements of its width
    // instead (none for 0): true. An owning block stays as it is: false.
    bool borrowInstead(uint32_t count, const void* elements);

    bool owned() const { return m_owned; }
    uint32_t count() const { return m_count; }
    Width width() const { return m_width; }
    // Null for an empty block.
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(m_elements); }
    const uint16_t* words() const { return static_cast<const uint16_t*>(m_elements); }
    const int16_t* values() const { return static_cast<const int16_t*>(m_elements); }
    // Writable only once owned.
    uint16_t* words() { return m_owned ? static_cast<uint16_t*>(m_elements) : nullptr; }
    int16_t* values() { return m_owned ? static_cast<int16_t*>(m_elements) : nullptr; }

private:
    GElementBlock(Width width, uint32_t count, void* elements, bool owned);

    void* m_elements = nullptr;
    uint32_t m_count = 0;
    Width m_width;
    bool m_owned = false;
    // Owned elements made with new uint16_t[] rather than operator new.
    bool m_array = false;
    // Owned elements in the block's own allocation, after the block.
    bool m_inline = false;
};
