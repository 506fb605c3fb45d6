/*
 * Exercises saving and restoring object graphs through text streams, binary streams and RWFile,
 * partly by round trips and partly from hand-written bytes. Three test classes hold what they read
 * in different ways: Node shares children by a count, Owner deletes one object outright, and
 * ScratchUser destroys objects while the restore is still running. Objects are numbered from 1 in
 * the order they begin, and a later reference names one by its number. SetUp registers the classes
 * with the factory, which restoring depends on, and TearDown checks the count of live nodes.
 */
#include "platform/rw/RWPersistence.h"

#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/TempStateRoot.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text streams write class IDs in decimal, so the saves below show 0x7001 as 28673 and 0x7002
// as 28674.
constexpr RWClassID kNodeID = 0x7001;
constexpr RWClassID kOwnerID = 0x7002;

// A test node: a value and children shared by an intrusive count, like the
// engine's composites. Counts live nodes so that leaks and double deletes show.
class Node : public RWCollectable {
public:
    explicit Node(int32_t value = 0) : m_value(value) { ++live; }
    ~Node() override
    {
        for (Node* child : m_children)
            child->release();
        --live;
    }

    void adopt(Node* child)
    {
        child->retain();
        m_children.push_back(child);
    }
    void retain() { ++m_refs; }
    // The count starts at 0, so a new Node belongs to nobody until someone retains it, and the
    // release that brings it back to 0 deletes it. A Node on the stack must therefore not be
    // adopted.
    void release()
    {
        if (--m_refs == 0) delete this;
    }
    int32_t value() const { return m_value; }
    const std::vector<Node*>& children() const { return m_children; }

    RWClassID isA() const override { return kNodeID; }
    // Counts the guts alone: four bytes of value and four of child count, plus what
    // recursiveStoreSize gives for each child. A child met a second time counts as a 6-byte
    // reference, not as a whole node.
    RWspace binaryStoreSize() const override
    {
        RWspace size = 8;
        for (Node* child : m_children)
            size += recursiveStoreSize(child);
        return size;
    }
    // A virtual function cannot be a template, so the overrides for streams and files forward to
    // one shared template, which keeps the field order the same in both.
    void saveGuts(RWvostream& s) const override { saveFields(s); }
    void saveGuts(RWFile& f) const override { saveFields(f); }
    void restoreGuts(RWvistream& s) override { restoreFields(s); }
    void restoreGuts(RWFile& f) override { restoreFields(f); }

    static int live;

private:
    template <class Sink>
    void saveFields(Sink& s) const
    {
        s << m_value << static_cast<uint32_t>(m_children.size());
        for (Node* child : m_children)
            s << child;
    }
    template <class Source>
    void restoreFields(Source& s)
    {
        uint32_t n = 0;
        s >> m_value >> n;
        // The count comes from the data, so it is held against what is left before the loop uses
        // it; a count of 99 with only a few bytes to follow fails here instead of driving 99
        // restores.
        if (!s.checkCount(n)) return;
        for (uint32_t i = 0; i < n; ++i) {
            // The filter lets only a Node through, which is what makes the static_cast below
            // valid. Null stands for a stored nil as well as for a failure, and neither is
            // adopted.
            RWCollectable* child = tryRecursiveRestore(s, [](const RWCollectable& c) { return c.isA() == kNodeID; });
            if (child != nullptr) adopt(static_cast<Node*>(child));
        }
    }

    int32_t m_value;
    int m_refs = 0;
    std::vector<Node*> m_children;
};

int Node::live = 0;

// Holds one object outright and shares a node; restores them in the order
// that its first stored number gives (0: owned first, 1: shared first).
class Owner : public RWCollectable {
public:
    // m_owned is deleted without regard to any count, so if both members pointed at one object it
    // would be destroyed twice; the restore has to refuse such data.
    ~Owner() override
    {
        delete m_owned;
        if (m_shared != nullptr) m_shared->release();
    }
    RWClassID isA() const override { return kOwnerID; }
    void restoreGuts(RWvistream& s) override
    {
        int32_t order = 0;
        s >> order;
        if (order == 0) restoreOwned(s);
        RWCollectable* shared = tryRecursiveRestore(s, [](const RWCollectable& c) { return c.isA() == kNodeID; });
        if (shared != nullptr) {
            m_shared = static_cast<Node*>(shared);
            m_shared->retain();
        }
        if (order != 0) restoreOwned(s);
    }

private:
    // eRestoreUse_Owned tells the restore that this object may have no other holder. The null
    // filter accepts any class.
    void restoreOwned(RWvistream& s) { m_owned = tryRecursiveRestore(s, nullptr, eRestoreUse_Owned); }

    RWCollectable* m_owned = nullptr;
    Node* m_shared = nullptr;
};

constexpr RWClassID kScratchUserID = 0x7003;

bool isNodeOrScratchUser(const RWCollectable& c) { return c.isA() == kNodeID || c.isA() == kScratchUserID; }

// Reads a node into a scratch object of its own and reads a shared node that
// it deletes at once, as a restoreGuts that checks what it read before taking
// it does; then a count of references, each after its use (0 shared, 2
// borrowed), which it keeps.
class ScratchUser : public RWCollectable {
public:
    ~ScratchUser() override
    {
        for (Node* node : m_shared)
            node->release();
    }
    RWClassID isA() const override { return kScratchUserID; }
    void restoreGuts(RWvistream& s) override
    {
        {
            Node scratch;
            // scratch takes an object number like any other but is gone at the closing brace, so
            // its number must not resolve afterwards.
            if (!recursiveRestoreInto(scratch, s)) return;
        }
        // Nothing has retained this object, so it can be deleted directly; deleting the null of a
        // failed restore does nothing.
        delete tryRecursiveRestore(s, isNodeOrScratchUser);
        uint32_t n = 0;
        s >> n;
        // Testing s.good() ends the loop at the first failure, so a large n does not keep it going
        // on a failed stream.
        for (uint32_t i = 0; i < n && s.good(); ++i) {
            int32_t use = 0;
            s >> use;
            RWCollectable* object = tryRecursiveRestore(s, isNodeOrScratchUser, static_cast<RWRestoreUse>(use));
            if (object == nullptr) continue;
            // Borrowed pointers are kept without a retain, as they may name the parent still being
            // restored. Shared nodes are retained, which the release in the destructor balances.
            if (use == eRestoreUse_Borrowed) {
                borrowed.push_back(object);
            } else if (object->isA() == kNodeID) {
                m_shared.push_back(static_cast<Node*>(object));
                m_shared.back()->retain();
            }
        }
    }

    std::vector<RWCollectable*> borrowed;

private:
    std::vector<Node*> m_shared;
};

RWCollectable* createNode() { return new Node; }
RWCollectable* createOwner() { return new Owner; }
RWCollectable* createScratchUser() { return new ScratchUser; }

class RWPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each class can be looked up by its ID and by its name, which is why TearDown removes
        // both.
        rwAddToFactory(createNode, kNodeID, "Node");
        rwAddToFactory(createOwner, kOwnerID, "Owner");
        rwAddToFactory(createScratchUser, kScratchUserID, "ScratchUser");
        Node::live = 0;
    }
    void TearDown() override
    {
        // Runs once the test body's locals are gone, so a node still counted here was leaked, and
        // a count below zero means one was deleted twice.
        EXPECT_EQ(Node::live, 0);
        rwRemoveFromFactory(kNodeID);
        rwRemoveFromFactory(RWStringID("Node"));
        rwRemoveFromFactory(kOwnerID);
        rwRemoveFromFactory(RWStringID("Owner"));
        rwRemoveFromFactory(kScratchUserID);
        rwRemoveFromFactory(RWStringID("ScratchUser"));
    }
};

template <class Out>
std::string saved(const RWCollectable* object)
{
    std::ostringstream out;
    Out stream(out);
    stream << object;
    EXPECT_TRUE(stream.good());
    return out.str();
}

// The caller owns the result. Null has two meanings: a stored nil leaves the stream unfailed and
// without a reason, while a bad restore gives both; the check on fail() keeps the two apart.
template <class In>
RWCollectable* restored(const std::string& bytes, std::string* reason = nullptr)
{
    std::istringstream in(bytes);
    In stream(in);
    RWCollectable* object = recursiveRestoreFrom(stream);
    if (reason != nullptr) *reason = stream.failReason();
    EXPECT_EQ(stream.fail(), object == nullptr && !stream.failReason().empty());
    return object;
}

using kv::test::bin;

TEST_F(RWPersistenceTest, NilIsAReferenceToObjectZero)
{
    EXPECT_EQ(saved<RWpostream>(nullptr), "@0\n");
    EXPECT_EQ(saved<RWbostream>(nullptr), bin({'@', 0, 0, 0, 0}));
    EXPECT_EQ(restored<RWpistream>("@0\n"), nullptr);
}

TEST_F(RWPersistenceTest, ASharedChildIsWrittenOnceThenReferenced)
{
    Node root(1);
    auto* child = new Node(2);
    root.adopt(child);
    root.adopt(child);
    root.adopt(new Node(3));
    // Numbers: root 1, child 2, third node 3; the second child slot refers to 2.
    EXPECT_EQ(saved<RWpostream>(&root), ":28673\n\\[1\n3\n:28673\n\\[2\n0\n\\]@2\n:28673\n\\[3\n0\n\\]\\]");

    // Nothing retains the restored root, so unique_ptr deletes it directly, and its destructor
    // then releases the children.
    std::unique_ptr<RWCollectable> back(restored<RWpistream>(saved<RWpostream>(&root)));
    ASSERT_NE(back, nullptr);
    const auto& children = static_cast<Node*>(back.get())->children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], children[1]);
    EXPECT_NE(children[0], children[2]);
    EXPECT_EQ(children[2]->value(), 3);
}

TEST_F(RWPersistenceTest, FileSaveHasItsMarkerAndItsComputedSize)
{
    kv::test::TempStateRoot root;
    const std::string name = (root.path() / "tree.rw").string();
    Node tree(-1);
    auto* child = new Node(5);
    tree.adopt(child);
    tree.adopt(child);
    {
        RWFile file(name.c_str());
        file << &tree;
        ASSERT_FALSE(file.Error());
    }
    std::ifstream in(name, std::ios::binary);
    const std::string bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The sizes add up as marker 4, root 2 + 8, child 2 + 8 and reference 2 + 4, 30 bytes in all.
    // In a file the objects carry no brackets, and 0xFFFF in the place of a class ID announces a
    // reference.
    EXPECT_EQ(bytes,
        bin({0x88, 0x88, 0, 0,                               // marker
            0x01, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0,  // root: -1, two children
            0x01, 0x70, 5, 0, 0, 0, 0, 0, 0, 0,              // child 5, no children
            0xFF, 0xFF, 2, 0, 0, 0}));                       // reference to 2
    EXPECT_EQ(recursiveStoreSize(&tree), bytes.size());

    RWFile file(name.c_str());
    std::unique_ptr<RWCollectable> back(recursiveRestoreFrom(file));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(file.Error());
    const auto& children = static_cast<Node*>(back.get())->children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], children[1]);
}

TEST_F(RWPersistenceTest, BadDataFailsTheRestoreAndLeaksNothing)
{
    // The root is number 1, so @1 inside it names an object whose guts are still being read, which
    // a shared holder may not take. The truncated case restores one whole child first, and that
    // child must be deleted again. 34958 is 0x888E, a class given by name index, here with no name
    // before it.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"unknown class", ":999\n\\[\\]", "[NOCREATE] RWFactory: no create function for class with ID 999 (0x3e7)"},
        {"reference never given", "@1\n", "[REF] Bad persistence reference"},
        {"negative reference", "@-1\n", "[REF] Bad persistence reference"},
        {"reference to an ancestor being restored", ":28673\n\\[1\n1\n@1\n\\]", "[REF] Bad persistence reference"},
        {"bad mark", "#", "expected an object mark"},
        {"no opening brace", ":28673\nX", "expected the opening brace of an object"},
        {"child of another class", ":28673\n\\[1\n1\n:28674\n\\[@0\n\\]\\]", "object of an unexpected class"},
        {"count beyond the data", ":28673\n\\[1\n99\n\\]", "count larger than the data left"},
        {"truncated child", ":28673\n\\[1\n2\n:28673\n\\[2\n0\n\\]:28673\n\\[", "unexpected end of data"},
        {"unknown class name index", ":34958\n0\n\\[\\]", "[REF] Bad persistence reference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(restored<RWpistream>(c.bytes, &reason), nullptr);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(Node::live, 0);
    }
}

TEST_F(RWPersistenceTest, AnOwnedObjectIsNeverReferencedTwice)
{
    // The owner is object 1 and the first object inside it is 2, so @2 asks for one object in both
    // roles. Both orders are tried because the conflict has to be noticed whether the owned or the
    // shared use comes first.
    const struct {
        const char* name;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"owned and shared apart", ":28674\n\\[0\n:28673\n\\[3\n0\n\\]:28673\n\\[4\n0\n\\]\\]", true},
        {"shared refers to the owned", ":28674\n\\[0\n:28673\n\\[3\n0\n\\]@2\n\\]", false},
        {"owned refers to the shared", ":28674\n\\[1\n:28673\n\\[3\n0\n\\]@2\n\\]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        std::unique_ptr<RWCollectable> back(restored<RWpistream>(c.bytes, &reason));
        EXPECT_EQ(back != nullptr, c.accepted) << reason;
        // Deletes an accepted object now, since the live count is taken within the same round of
        // the loop.
        back.reset();
        EXPECT_EQ(Node::live, 0);
    }
}

// Numbers: the scratch user 1, its scratch node 2, the node it deleted 3.
// Both of those are gone once they have been read, so no later reference,
// borrowed or shared, may hand them out.
TEST_F(RWPersistenceTest, AnObjectDestroyedDuringTheRestoreIsABadReference)
{
    // Leaves the scratch user open after the two nodes that it reads and drops. Each case then
    // adds the count of references and, for each, a use and an object: 1, 2, @1 is a single
    // borrowed reference to object 1. The closing bracket is appended when the case runs.
    const std::string head = ":28675\n\\[:28673\n\\[5\n0\n\\]:28673\n\\[6\n0\n\\]";
    const struct {
        const char* name;
        std::string references;
        bool accepted;
    } cases[] = {
        {"borrowed pointer to the parent being restored", "1\n2\n@1\n", true},
        {"new shared node", "1\n0\n:28673\n\\[7\n0\n\\]", true},
        {"borrowed pointer to the scratch object", "1\n2\n@2\n", false},
        {"borrowed pointer to the deleted node", "1\n2\n@3\n", false},
        {"shared reference to the deleted node", "1\n0\n@3\n", false},
        {"node made after the deleted one, then the deleted one", "2\n0\n:28673\n\\[7\n0\n\\]0\n@3\n", false},
    };
    // In the last case the new node becomes number 4 and may be given the very memory that node 3
    // has just freed. The reference @3 must still fail, so telling objects apart by address alone
    // would not be enough.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        std::unique_ptr<RWCollectable> back(restored<RWpistream>(head + c.references + "\\]", &reason));
        EXPECT_EQ(back != nullptr, c.accepted) << reason;
        if (back != nullptr && !static_cast<ScratchUser*>(back.get())->borrowed.empty()) {
            EXPECT_EQ(static_cast<ScratchUser*>(back.get())->borrowed[0], back.get());
        }
        if (!c.accepted) {
            EXPECT_EQ(reason, "[REF] Bad persistence reference");
        }
        back.reset();
        EXPECT_EQ(Node::live, 0);
    }
}

TEST_F(RWPersistenceTest, KindFilterRefusesAndDeletesTheRoot)
{
    Node node(4);
    std::istringstream in(saved<RWbostream>(&node));
    RWbistream stream(in);
    EXPECT_EQ(tryRecursiveRestore(stream, [](const RWCollectable& c) { return c.isA() == kOwnerID; }), nullptr);
    EXPECT_TRUE(stream.fail());
    // The one left is the local node; the restored copy that the filter refused has been deleted.
    EXPECT_EQ(Node::live, 1);
}

TEST_F(RWPersistenceTest, DeepNestingIsRefused)
{
    // Each round opens a node with one child and leaves it unclosed. The depth limit has to stop
    // the restore before the data runs out, or the reason would be the unexpected end instead.
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += ":28673\n\\[0\n1\n";
    std::string reason;
    EXPECT_EQ(restored<RWpistream>(bytes, &reason), nullptr);
    EXPECT_EQ(reason, "objects nested too deeply");
}

TEST_F(RWPersistenceTest, FileWithoutItsMarkerIsRefused)
{
    kv::test::TempStateRoot root;
    const std::string name = (root.path() / "bad.rw").string();
    {
        std::ofstream out(name, std::ios::binary);
        // Only the first byte is off, 0x87 for 0x88. The node after it is well formed, so the
        // marker alone causes the refusal.
        out << bin({0x87, 0x88, 0, 0, 0x01, 0x70, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    RWFile file(name.c_str());
    EXPECT_EQ(recursiveRestoreFrom(file), nullptr);
    EXPECT_EQ(file.failReason(), "file save without its 0x8888 marker");
}

TEST_F(RWPersistenceTest, ClassNamedByStringIsAccepted)
{
    // 0x888F with the name "Node", then 0x888E with index 0 for the child.
    const std::string bytes = bin({':', 0x8F, 0x88, 4, 0, 0, 0, 4, 0, 0, 0, 'N', 'o', 'd', 'e', '{', 7, 0, 0, 0, 1, 0,
        0, 0, ':', 0x8E, 0x88, 0, 0, 0, 0, '{', 8, 0, 0, 0, 0, 0, 0, 0, '}', '}'});
    // The root's class is looked up by its name; index 0 in the child then refers back to that
    // name, so the string is stored once.
    std::unique_ptr<RWCollectable> back(restored<RWbistream>(bytes));
    ASSERT_NE(back, nullptr);
    auto* node = static_cast<Node*>(back.get());
    EXPECT_EQ(node->value(), 7);
    ASSERT_EQ(node->children().size(), 1u);
    EXPECT_EQ(node->children()[0]->value(), 8);
}

}  // namespace
