/*
 * Writes small graph files below a scratch data root, loads them through the level's record reader
 * and checks the nodes, textures, resource keys and error texts that result. A typical test puts
 * its images and particle definitions first, fills a GraphFileWriter, writes it and calls
 * LevelScene::read, which gives the root's graph index or -1. The directory of the file read
 * becomes the base path, and bare file names inside its records are looked up below it, so images
 * mostly lie beside their level in lv/. Results are found by node name, failures by the loader's
 * exact text, and the fake device's textureFlags tells how many textures were made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "engine/scene/render/TSeGraphSprite.h"
#include "tests/game/app/level/LevelTestSupport.h"

using namespace level_test;

namespace {

// A root group and a geometry (id 2) for drawables.
GraphFileWriter geometryWriter() {
    GraphFileWriter w = rootedWriter();
    // Id 2 below the root's id 1. spriteOf and particlesOf name 2 as their parent, so their
    // records need a file started here.
    w.geometry(2, 1, "shape");
    return w;
}

// The fields not set here keep the writer's defaults; a test that cares about sizes or blending
// sets them on the returned sprite.
GraphFileWriter::Sprite spriteOf(const std::string& name, const std::string& image) {
    GraphFileWriter::Sprite s;
    s.parent = 2;
    s.name = name;
    s.image = image;
    return s;
}

GraphFileWriter::ParticleSystem particlesOf(const std::string& name, const std::string& definition) {
    GraphFileWriter::ParticleSystem p;
    p.parent = 2;
    p.name = name;
    // Kept apart from 1 so that a reader ignoring the scale shows: a definition size of 2.0 has to
    // come out as 3.0.
    p.scale = 1.5f;
    p.definition = definition;
    return p;
}

// A file whose root group is named after the file, so a test sees which one was read.
void writeNamedRoot(LevelScene& s, const std::string& name) {
    GraphFileWriter w;
    w.group(1, kNone, name);
    s.write(name, w);
}

// Gives an empty string for a failed load's -1, for an index without an object and for an object
// without a name, so a comparison fails with a readable text instead of crashing.
std::string nameAt(const LevelScene& s, int32_t index) {
    const TSeGraphObject* object = index >= 0 ? s.graph->getObject(index) : nullptr;
    return object && object->getName() ? object->getName() : "";
}

}  // namespace

TEST(LevelRecordReader, LoadReadsPathsWithADirectoryAsTheyAreAndBareNamesBelowTheBasePath) {
    LevelScene s;
    // b.bin exists both in the root and in lv/, so the root's name shows whether a bare name was
    // looked up below the base path.
    for (const char* file : {"lv/a.bin", "lv/b.bin", "b.bin", "cars/c.bin"}) writeNamedRoot(s, file);
    s.put("secret.bin", Bytes(12, 0));
    struct Case {
        // The base path set before the load; null is none.
        const char* base;
        const char* path;
        const char* read;     // the file read
        const char* refused;  // or the name refused
        // The base path expected afterwards. basePath() turns null into an empty string, so ""
        // stands for none.
        const char* baseAfter;
    };
    const Case cases[] = {
        {nullptr, "lv/a.bin", "lv/a.bin", nullptr, "lv/"},
        {"lv/", "b.bin", "lv/b.bin", nullptr, "lv/"},
        {nullptr, "b.bin", "b.bin", nullptr, ""},
        {"lv/", "cars\\c.bin", "cars/c.bin", nullptr, "cars/"},
        {"lv/", "lv/a.bin", "lv/a.bin", nullptr, "lv/"},
        // Names leaving the data root are refused, the base path untouched.
        {"lv/", "../secret.bin", nullptr, "../secret.bin", "lv/"},
        {"lv/", "..\\secret.bin", nullptr, "../secret.bin", "lv/"},
        {"lv/", "/secret.bin", nullptr, "/secret.bin", "lv/"},
        {nullptr, "c:\\secret.bin", nullptr, "c:/secret.bin", ""},
        {"lv/", "../lv/b.bin", nullptr, "../lv/b.bin", "lv/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases share one scene. What the last case loaded, its error text and its base path
        // are all replaced first, or an old refusal text could pass for a new one.
        s.loader->unloadAll();
        s.loader->setErrorText(nullptr);
        s.loader->setBasePath(c.base);
        const int32_t root = s.read(c.path);
        EXPECT_EQ(s.basePath(), c.baseAfter);
        if (c.read) {
            // The root carries its file's name with forward slashes, so "cars\c.bin" has to give
            // "cars/c.bin", and lv/ must not be put before it.
            EXPECT_EQ(nameAt(s, root), c.read) << s.error();
        } else {
            EXPECT_EQ(root, -1);
            EXPECT_EQ(s.error(), std::string("File name ") + c.refused + " is outside the game data!");
        }
    }
}

TEST(LevelRecordReader, ANestedFileKeepsItsDirectoryToItself) {
    LevelScene s;
    s.image("lv/spark.tga");
    s.image("props/leaf.tga");
    // leaf.tga exists in props/ alone and spark.tga in lv/ alone. A base path that stayed wrong in
    // either direction would therefore leave one of the two sprites without its image.
    GraphFileWriter prop = geometryWriter();
    prop.sprite(3, 1, spriteOf("leaf", "leaf.tga"));
    s.write("props/tree.bin", prop);
    GraphFileWriter level = geometryWriter();
    GraphFileWriter::SubFile tree;
    tree.parent = 1;
    tree.name = "tree";
    tree.file = "props/tree.bin";
    level.subFile(3, tree);
    // Read after the nested file: still below the level's directory.
    level.sprite(4, 1, spriteOf("spark", "spark.tga"));
    s.write("lv/level.bin", level);

    ASSERT_NE(s.read("lv/level.bin"), -1) << s.error();
    auto* leaf = s.named<TSeGraphSprite>("leaf");
    auto* spark = s.named<TSeGraphSprite>("spark");
    ASSERT_TRUE(leaf && spark);
    EXPECT_NE(leaf->getTexture(), nullptr);
    EXPECT_NE(spark->getTexture(), nullptr);
    EXPECT_NE(leaf->getTexture(), spark->getTexture());
    // The nested file made props/ the base path for its own records; the level's directory has to
    // be back once it is done.
    EXPECT_EQ(s.basePath(), "lv/");
}

TEST(LevelRecordReader, SpritesAndParticleSystemsNamingOneImageShareItsTexture) {
    LevelScene s;
    s.image("lv/fx.tga");
    // The definition names the image by the same bare name as the sprites, so all three users
    // resolve to lv/fx.tga and to one resource key.
    s.particles("lv/fx.def", {"fx.tga"});
    GraphFileWriter w = geometryWriter();
    w.sprite(3, 1, spriteOf("first", "fx.tga"));
    w.sprite(4, 1, spriteOf("second", "fx.tga"));
    w.particleSystem(5, particlesOf("fire", "fx.def"));
    s.write("lv/fx.bin", w);

    ASSERT_NE(s.read("lv/fx.bin"), -1) << s.error();
    auto* first = s.named<TSeGraphSprite>("first");
    auto* second = s.named<TSeGraphSprite>("second");
    auto* fire = s.named<TSeGraphParticleSystem>("fire");
    ASSERT_TRUE(first && second && fire && fire->getParticleSystem());
    const TSeParticleSystem* system = fire->getParticleSystem();
    ASSERT_EQ(system->getTextureCount(), 1);
    EXPECT_TRUE(system->hasSharedTextures());
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(system->getTexture(0), first->getTexture());
    // The definition's size 2.0 times the record's 1.5.
    EXPECT_EQ(system->getParticleSize(), fx(3));
    // One texture, made with flags 2, held under the image's key by the holder that releases it.
    EXPECT_EQ(s.device.textureFlags, (std::vector<uint32_t>{2}));
    // The base path is still lv/ after the load, which lets the bare name resolve to the same file
    // number as it did for the records.
    TSeResourceHolder* holder = s.fileResource("fx.tga");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getKind(), TSE_RESOURCE_IMAGE_TEXTURE);
    EXPECT_EQ(holder->getImageTexture(), first->getTexture());
    // Parents are held as graph indices, not as the file's record ids, so the geometry is looked
    // up by name rather than compared with 2.
    EXPECT_EQ(first->getParentIndex(), s.named("shape")->getIndex());
}

// Two sorts of key are in play: one made from the image's file number, shared by whoever names
// that image, and one made from the level's file number and the record id, which belongs to a
// single record.
TEST(LevelRecordReader, TextureRecordsEnterTheirOwnKeyBesideTheSharedImage) {
    LevelScene s;
    s.image("lv/fx.tga");
    s.image("lv/other.tga");
    GraphFileWriter w = geometryWriter();
    w.texture(50, "fx.tga");
    w.texture(51, "other.tga");
    // Already shared by record 50: only the record's own key is new.
    w.texture(52, "fx.tga");
    // The texture records come first, so the sprite finds the image already held. Had it made its
    // own texture, a flag value of 2 would appear in the device's list.
    w.sprite(3, 1, spriteOf("sprite", "fx.tga"));
    s.write("lv/tex.bin", w);

    ASSERT_NE(s.read("lv/tex.bin"), -1) << s.error();
    TSeResourceHolder* image = s.fileResource("fx.tga");
    TSeResourceHolder* first = s.recordResource("lv/tex.bin", 50);
    TSeResourceHolder* other = s.recordResource("lv/tex.bin", 51);
    TSeResourceHolder* second = s.recordResource("lv/tex.bin", 52);
    ASSERT_TRUE(image && first && other && second);
    EXPECT_EQ(image->getKind(), TSE_RESOURCE_IMAGE_TEXTURE);
    for (TSeResourceHolder* own : {first, other, second}) {
        EXPECT_EQ(own->getKind(), TSE_RESOURCE_TEXTURE);
        // A record's holder answers through getTexture, the shared image's holder through
        // getImageTexture; the kind tells which one to ask.
        EXPECT_EQ(own->getImageTexture(), nullptr);
    }
    EXPECT_EQ(first->getTexture(), image->getImageTexture());
    EXPECT_EQ(second->getTexture(), image->getImageTexture());
    EXPECT_NE(other->getTexture(), image->getImageTexture());
    auto* sprite = s.named<TSeGraphSprite>("sprite");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), image->getImageTexture());
    // One texture per image, with the records' flags 1.
    EXPECT_EQ(s.device.textureFlags, (std::vector<uint32_t>{1, 1}));
}

TEST(LevelRecordReader, AnImageKeyHoldingAnotherKindOfResourceIsNoTexture) {
    LevelScene s;
    s.image("lv/fx.tga");
    // Must come before getFileNumber, which resolves the name below the base path. Reading
    // lv/fx.bin sets the same directory, so the sprite arrives at the key filled here.
    s.loader->setBasePath("lv/");
    // A sample loaded from a file of that name before.
    TSeResourceHolder* sample = TSeResourceHolder::forSample(nullptr);
    const int32_t number = s.loader->getFileNumber("fx.tga");
    // A negative number would be cast to an unrelated 16-bit key and the sample would not be in
    // the sprite's way.
    ASSERT_GE(number, 0);
    s.loader->putResource(tseFileResourceKey(static_cast<uint16_t>(number)), sample);
    GraphFileWriter w = geometryWriter();
    w.sprite(3, 1, spriteOf("sprite", "fx.tga"));
    s.write("lv/fx.bin", w);

    EXPECT_EQ(s.read("lv/fx.bin"), -1);
    EXPECT_EQ(s.error(), "Unable to load sprite lv/fx.tga!");
    // The image file itself is valid, so the failure comes from the kind of the holder. The holder
    // stays in place, and no texture is made for the refused sprite.
    EXPECT_EQ(s.fileResource("fx.tga"), sample);
    EXPECT_TRUE(s.device.textureFlags.empty());
}

TEST(LevelRecordReader, SpritesReadTheirFieldsWithTheBlendRule) {
    struct Case {
        uint8_t src, dst;
        int32_t expectedSrc, expectedDst;
    };
    // Source factor 2 becomes 5 when the destination factor is 2 as well. 2/1 shows that source 2
    // alone is kept, and 5/2 that destination 2 alone changes nothing.
    const Case cases[] = {{2, 2, 5, 2}, {2, 1, 2, 1}, {5, 6, 5, 6}, {5, 2, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.src) + "/" + std::to_string(c.dst));
        LevelScene s;
        s.image("lv/fx.tga");
        GraphFileWriter::Sprite sprite = spriteOf("glow", "fx.tga");
        sprite.width = 2.5f;
        sprite.height = -0.75f;
        sprite.sizeMode = 2;
        sprite.srcBlend = c.src;
        sprite.dstBlend = c.dst;
        sprite.colour = 0x80FF4020u;
        GraphFileWriter w = geometryWriter();
        w.sprite(3, 1, sprite);
        s.write("lv/glow.bin", w);
        ASSERT_NE(s.read("lv/glow.bin"), -1) << s.error();
        auto* glow = s.named<TSeGraphSprite>("glow");
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->getSrcBlend(), c.expectedSrc);
        EXPECT_EQ(glow->getDstBlend(), c.expectedDst);
        // Sizes are 16.16 fixed point: 2.5 becomes 163840 and -0.75 becomes -49152, the sign kept.
        EXPECT_EQ(glow->getWidth().raw(), fx(2.5));
        EXPECT_EQ(glow->getHeight().raw(), fx(-0.75));
        EXPECT_EQ(glow->getSizeMode(), 2);
        EXPECT_EQ(glow->getColour(), 0x80FF4020u);
    }
}

TEST(LevelRecordReader, RecordsWithoutAFileNameFailWithTheLoadersText) {
    struct Case {
        uint16_t type;
        RecordBytes data;
        const char* text;
    };
    // The zero byte after the floats, or the texture record's single byte, is the file name's
    // length. The name is thus present but empty, which is reported differently from a record that
    // ends too early.
    const Case cases[] = {
        {9, RecordBytes().u32(2).text("glow").f32(1).f32(1).u8(0).u8(1).u8(5).u8(6).u32(0),
         "Missing filename while loading sprite 7 in file lv/m.bin!"},
        {8, RecordBytes().u32(2).text("fire").f32(1).u8(0),
         "Missing filename while loading particle system 7 in file lv/m.bin!"},
        {1004, RecordBytes().u8(0), "Missing filename while loading texture 7 in file lv/m.bin!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LevelScene s;
        GraphFileWriter w = geometryWriter();
        // Written as raw bytes to control every field; 7 is the record id that the texts quote.
        w.raw(c.type, 1, 7, c.data.bytes);
        s.write("lv/m.bin", w);
        EXPECT_EQ(s.read("lv/m.bin"), -1);
        EXPECT_EQ(s.error(), c.text);
    }
}

TEST(LevelRecordReader, NamesOutsideTheGameDataFailTheirRecord) {
    struct Case {
        const char* level;
        const char* name;
        // The name as the text gives it: the base path put in front, backslashes turned into
        // slashes and the ".." parts left standing. For s.bin the base path is empty, so nothing
        // is put in front.
        const char* refused;
    };
    const Case cases[] = {
        {"s.bin", "../secret.tga", "../secret.tga"},
        {"s.bin", "..\\secret.tga", "../secret.tga"},
        {"s.bin", "/secret.tga", "/secret.tga"},
        {"s.bin", "c:\\secret.tga", "c:/secret.tga"},
        // Even where the name would lead back inside the data root.
        {"lv/s.bin", "../secret.tga", "lv/../secret.tga"},
        {"lv/s.bin", "sub\\..\\..\\secret.tga", "lv/sub/../../secret.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.name);
        // The same name as a sprite's image, a texture record's and a particle definition.
        for (uint16_t type : {9, 1004, 8}) {
            LevelScene s;
            // From lv/ the first name leads to this very image, so the refusal is due to the name
            // and not to a file that cannot be found.
            s.image("secret.tga");
            GraphFileWriter w = geometryWriter();
            if (type == 9)
                w.sprite(3, 1, spriteOf("sprite", c.name));
            else if (type == 1004)
                w.texture(3, c.name);
            else
                w.particleSystem(3, particlesOf("fire", c.name));
            s.write(c.level, w);
            EXPECT_EQ(s.read(c.level), -1);
            const std::string kind = type == 9 ? "sprite" : type == 1004 ? "texture" : "particle system";
            EXPECT_EQ(s.error(), std::string("File name ") + c.refused + " of " + kind + " 3 in file " +
                                     c.level + " is outside the game data!");
            // A refused name fails the record in the ordinary way, even for a particle system,
            // whose unloadable definition would be a fatal stop.
            EXPECT_TRUE(s.reader->fatals.empty());
            EXPECT_TRUE(s.device.textureFlags.empty());
        }
    }
}

TEST(LevelRecordReader, AParticleDefinitionOrImageThatCannotBeLoadedIsFatal) {
    struct Case {
        const char* definition;
        const char* text;
    };
    // The first definition does not exist. The second one loads, but the image it names does not
    // exist, and the text then names the image instead of the definition.
    const Case cases[] = {
        {"none.def", "Cannot load lv/none.def"},
        {"fx.def", "Cannot load lv/none.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        LevelScene s;
        s.particles("lv/fx.def", {"none.tga"});
        GraphFileWriter w = geometryWriter();
        w.particleSystem(3, particlesOf("fire", c.definition));
        s.write("lv/fx.bin", w);
        EXPECT_EQ(s.read("lv/fx.bin"), -1);
        // NotingReader collects the text and returns, so the load can go on to fail with -1. The
        // whole list is compared, which also rules out a second fatal stop for the same record.
        EXPECT_EQ(s.reader->fatals, (std::vector<std::string>{c.text}));
        EXPECT_EQ(s.error(), c.text);
    }
}

TEST(LevelRecordReader, GameNodesAreMadeByTheMakerOfTheirTypeAndReadAsGroups) {
    LevelScene s;
    GraphFileWriter w;
    GraphPrs placed;
    placed.position = {1.5f, -2.0f, 3.25f};
    // A car model's root is its car node.
    w.gameNode(2001, 1, kNone, "car");
    w.gameNode(2003, 2, 1, "CP01", placed);
    w.group(3, 2, "inside");
    s.write("cars/car.bin", w);

    const int32_t root = s.read("cars/car.bin");
    ASSERT_NE(root, -1) << s.error();
    TSeGraphGroup* car = s.graph->getGroup(root);
    auto* checkpoint = s.named<TSeGraphGroup>("CP01");
    auto* inside = s.named<TSeGraphGroup>("inside");
    ASSERT_TRUE(car && checkpoint && inside);
    EXPECT_EQ(car->getTypeId(), 2001);
    EXPECT_STREQ(car->getName(), "car");
    EXPECT_EQ(car->getParent(), nullptr);
    EXPECT_EQ(checkpoint->getTypeId(), 2003);
    EXPECT_EQ(checkpoint->getParentIndex(), root);
    EXPECT_EQ(inside->getParentIndex(), checkpoint->getIndex());
    EXPECT_TRUE(checkpoint->isStatic());
    const TScMatrix4& m = checkpoint->getLocalMatrix();
    // Elements 12 to 14 hold the translation in 16.16: 1.5 is 98304, -2.0 is -131072 and 3.25 is
    // 212992.
    EXPECT_EQ(m[12].raw(), fx(1.5));
    EXPECT_EQ(m[13].raw(), fx(-2.0));
    EXPECT_EQ(m[14].raw(), fx(3.25));
    // The scene's constructor clears the counts, so these are this load's alone. The plain group
    // "inside" does not go through a maker and leaves no entry.
    EXPECT_EQ(madeNodes(), (std::map<int32_t, int32_t>{{2001, 1}, {2003, 1}}));
}

TEST(LevelRecordReader, AGameNodeTypeWithoutAMakerFailsItsRecord) {
    // Leaves the maker of 2004 null and installs the others. Record 2 of type 2003 can therefore
    // be made, and the load still fails as a whole at record 3.
    LevelScene s(testFactories({2004}));
    GraphFileWriter w = rootedWriter();
    w.gameNode(2003, 2, 1, "CP01");
    w.gameNode(2004, 3, 1, "trigger");
    s.write("lv/t.bin", w);
    EXPECT_EQ(s.read("lv/t.bin"), -1);
    EXPECT_EQ(s.error(), "No node class for game node type 2004 (record 3) in file lv/t.bin!");
}

TEST(LevelRecordReader, RecordsCutShortInsideTheirChunkFailTheLoad) {
    const RecordBytes node = RecordBytes().u32(1).text("CP01").f32(0).f32(0).f32(0);
    // 24 bytes: 4 for the parent, 5 for the name with its length byte, 8 for the two sizes and 7
    // for the file name. Cutting 3 leaves a length of 6 with three characters behind it.
    const RecordBytes sprite = RecordBytes().u32(2).text("glow").f32(1).f32(1).text("fx.tga");
    // Cutting one byte leaves five of the six characters that the file name's length announces.
    const RecordBytes particles = RecordBytes().u32(2).text("fire").f32(1).text("fx.def");
    struct Case {
        uint16_t type;
        Bytes data;
        const char* kind;
    };
    const Case cases[] = {
        // The group layout ends inside the position.
        {2003, node.bytes, "unknown node type"},
        // A name whose length runs past the chunk.
        {2005, RecordBytes().u32(1).u8(40).u8('S').bytes, "unknown node type"},
        // Colour and blend factors missing.
        {9, sprite.bytes, "sprite"},
        // The file name's length runs past the chunk.
        {9, sprite.cut(sprite.bytes.size() - 3), "sprite"},
        {8, particles.cut(particles.bytes.size() - 1), "particle system"},
        {8, RecordBytes().u32(2).bytes, "particle system"},
        {1004, RecordBytes().u8(30).u8('f').bytes, "texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " of " + std::to_string(c.data.size()) + " bytes");
        LevelScene s;
        // The image and the definition both exist, so a reader that accepted a shortened name or
        // record could not fail here merely for want of a file.
        s.image("lv/fx.tga");
        s.particles("lv/fx.def", {"fx.tga"});
        GraphFileWriter w = geometryWriter();
        w.raw(c.type, 1, 9, c.data);
        s.write("lv/cut.bin", w);
        EXPECT_EQ(s.read("lv/cut.bin"), -1);
        // One text serves all the kinds, wherever the data stops; game nodes are reported as
        // "unknown node type".
        EXPECT_EQ(s.error(), std::string("Unexpected end of ") + c.kind + " 9 in file lv/cut.bin!");
    }
}
