/*
 * Checks the table that links a tray code to a form and a media type. Assigning a tray replaces
 * its earlier association and puts the new one last, so there is one per tray and the order is
 * that of the latest assignments. Lookups go from tray to form or media and between form and
 * media, with default codes for a tray that is not listed.
 */
#include "engine/device/GFormToTrayDatabase.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GFormToTrayAssociation.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(GFormToTrayDatabaseTest, ResetTraysAreNotCustomAssignments)
{
    GFormToTrayDatabase database(eAttr_FormToTrayDatabase);
    EXPECT_EQ(database.hasCustomAssignments(), 0);
    // A reset tray is listed, as hasTray shows, but with values that do not count as custom.
    database.resetTray(7);
    EXPECT_EQ(database.hasCustomAssignments(), 0);
    EXPECT_EQ(database.hasTray(7), 1);
    // One value other than the default is enough: here the form is 9 with the default media type,
    // and below the media type is 12 with form 0.
    database.assign(7, 9, GFormToTrayDatabase::kDefaultMediaType);
    EXPECT_EQ(database.hasCustomAssignments(), 1);
    database.assign(7, 0, 12);
    EXPECT_EQ(database.hasCustomAssignments(), 1);
}

TEST(GFormToTrayDatabaseTest, AssigningATrayAgainMovesItToTheEnd)
{
    GFormToTrayDatabase database;
    database.assign(1, 26, 5);
    database.assign(2, 9, 6);
    // The arguments are tray, form and media. The list (1, 26, 5), (2, 9, 6) becomes (2, 9, 6),
    // (1, 27, 7), which is why there are two entries and tray 1 is at index 1.
    database.assign(1, 27, 7);
    ASSERT_EQ(database.associations().entries(), 2u);
    const auto* last = static_cast<GFormToTrayAssociation*>(database.associations().childAt(1));
    EXPECT_EQ(last->trayCode(), 1);
    EXPECT_EQ(last->formCode(), 27);
    EXPECT_EQ(database.formForTray(1), 27);
    EXPECT_EQ(database.mediaForTray(1), 7);
    EXPECT_EQ(database.formForTray(3), GFormToTrayDatabase::kDefaultForm);
    EXPECT_EQ(database.mediaForTray(3), GFormToTrayDatabase::kDefaultMediaType);
    EXPECT_EQ(database.mediaForForm(9), 6);
    EXPECT_EQ(database.formForMedia(6), 9);
    // Tray 2 now comes first, so the first assigned form and media are its 9 and 6.
    EXPECT_EQ(database.firstAssignedForm(), 9);
    EXPECT_EQ(database.firstAssignedMedia(), 6);

    database.removeTray(2);
    EXPECT_EQ(database.hasTray(2), 0);
    database.clearAssociations();
    EXPECT_EQ(database.associations().entries(), 0u);
    EXPECT_EQ(database.firstAssignedForm(), GFormToTrayDatabase::kDefaultForm);
}

TEST(GFormToTrayDatabaseTest, FormAndMediaMustShareOneAssociation)
{
    GFormToTrayDatabase database;
    database.assign(1, 26, 5);
    database.assign(2, 9, 6);
    EXPECT_EQ(database.isFormAssigned(26), 1);
    EXPECT_EQ(database.isMediaAssigned(6), 1);
    // Form 26 belongs to tray 1 and media 6 to tray 2, so each is assigned but no single
    // association holds both.
    EXPECT_EQ(database.isFormMediaAssigned(26, 6), 0);
    EXPECT_EQ(database.isFormMediaAssigned(26, 5), 1);
}

TEST(GFormToTrayDatabaseTest, TheDefaultCodesAreNeverStored)
{
    kv::test::FileForm file;
    GFormToTrayDatabase database(eAttr_FormToTrayDatabase);
    database.assign(3, 26, 5);
    const auto restored = file.restore<GFormToTrayDatabase>(file.save(&database));
    ASSERT_NE(restored, nullptr);
    // The defaults are written as numbers, so changing one of them makes this test fail.
    EXPECT_EQ(restored->defaultMediaType(), 11913);
    EXPECT_EQ(restored->defaultForm(), 0);
    EXPECT_EQ(restored->formForTray(3), 26);
    EXPECT_TRUE(restored->isEquivalent(&database));
    EXPECT_EQ(database.sendTo(nullptr), 1);
}

}  // namespace
