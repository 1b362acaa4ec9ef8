/*
 * Tests the action-manager calls of the engine, reached late-bound through the application and the
 * three creatable action classes. The first test converts four-character codes to 32-bit IDs and
 * back, and shows that codes of three or five characters are refused. The second test builds a
 * descriptor holding one value of each kind, including a nested descriptor, a list and a
 * reference. It then reads each value back by key or by index, and checks that missing keys, reads
 * of the wrong type and a reference passed where a descriptor belongs all raise errors.
 */
#include "engine_fixture.h"

using namespace automation;

TEST(ActionManager, CharIdToTypeIdPacksFourBytesBigEndian)
{
    Value app = engineApplication();
    // Each pair is a code and its expected ID; codes with trailing spaces or a leading '#' are
    // included, so spaces and punctuation count as bytes just as letters do.
    const std::pair<const char*, std::int32_t> codes[] = {
        {"setd", 1936028772}, {"null", 1853189228}, {"Chnl", 1130917484}, {"fsel", 1718838636},
        {"T   ", 1411391520}, {"Pnt ", 1349415968}, {"Hrzn", 1215461998}, {"Vrtc", 1450341475},
        {"#Pxl", 592476268},  {"#Prc", 592474723},  {"Tlrn", 1416393326}, {"AntA", 1097757761},
        {"Cntg", 1131312231}, {"Lefx", 1281713784}, {"OrGl", 1332889452}, {"SfBL", 1399210572},
    };
    for (const auto& [code, id] : codes) {
        EXPECT_EQ(app.call("CharIDToTypeID", {code}).toInt32(), id) << code;
        // The reverse call is made under an all-lowercase name, so member names must resolve
        // regardless of case.
        EXPECT_EQ(app.call("typeidtocharid", {id}).toString(), code);
    }
    // A code must be exactly four characters: both three and five fail with InvalidArgument rather
    // than being padded or cut.
    EXPECT_EQ(errorOf([&] { app.call("CharIDToTypeID", {"Tlr"}); }), InvalidArgument);
    EXPECT_EQ(errorOf([&] { app.call("CharIDToTypeID", {"Tlrnn"}); }), InvalidArgument);
}

TEST(ActionManager, DescriptorsReadBackWhatWasPutInOrder)
{
    Value app = engineApplication();
    // Every key, class and enumeration below is passed as an ID, so this helper converts each code
    // through the application.
    auto id = [&](const char* code) { return app.call("CharIDToTypeID", {code}); };
    Value point = create("Photoshop.ActionDescriptor");
    point.call("PutUnitDouble", {id("Hrzn"), id("#Pxl"), 3.5});
    Value list = create("Photoshop.ActionList");
    // List items carry a class ID but no key; they are read back by index, as GetObjectType at 0
    // does further down.
    list.call("PutObject", {id("CrPt"), point});
    Value ref = create("Photoshop.ActionReference");
    ref.call("PutProperty", {id("Chnl"), id("fsel")});
    ref.call("PutEnumerated", {id("Lyr "), id("Ordn"), id("Trgt")});

    // Eight puts of eight kinds; Count and GetKey show keys keep insertion order, index 0 the
    // first put and 7 the last.
    Value d = create("Photoshop.ActionDescriptor");
    d.call("PutReference", {id("null"), ref});
    d.call("PutObject", {id("T   "), id("Pnt "), point});
    d.call("PutInteger", {id("Tlrn"), 20});
    d.call("PutBoolean", {id("AntA"), True});
    d.call("PutDouble", {id("Rd  "), 64.0});
    d.call("PutString", {id("Nm  "), "默认值"});
    d.call("PutEnumerated", {id("Md  "), id("BlnM"), id("Scrn")});
    d.call("PutList", {id("Crv "), list});

    EXPECT_EQ(d.get("Count").toInt32(), 8);
    EXPECT_EQ(d.call("GetKey", {0}), id("null"));
    EXPECT_EQ(d.call("GetKey", {7}), id("Crv "));
    // GetType reports the kind stored under a key as a number; an integer reads back as 1.
    EXPECT_EQ(d.call("GetType", {id("Tlrn")}).toInt32(), 1);
    EXPECT_EQ(d.call("GetInteger", {id("Tlrn")}).toInt32(), 20);
    EXPECT_EQ(d.call("GetBoolean", {id("AntA")}), Value(True));
    EXPECT_EQ(d.call("GetDouble", {id("Rd  ")}).toDouble(), 64.0);
    EXPECT_EQ(d.call("GetString", {id("Nm  ")}).toString(), "默认值");
    EXPECT_EQ(d.call("GetEnumerationType", {id("Md  ")}), id("BlnM"));
    EXPECT_EQ(d.call("GetEnumerationValue", {id("Md  ")}), id("Scrn"));
    EXPECT_EQ(d.call("GetObjectType", {id("T   ")}), id("Pnt "));
    Value readPoint = d.call("GetObjectValue", {id("T   ")});
    // The nested point keeps both its unit and its value after being stored inside another
    // descriptor.
    EXPECT_EQ(readPoint.call("GetUnitDoubleType", {id("Hrzn")}), id("#Pxl"));
    EXPECT_EQ(readPoint.call("GetUnitDoubleValue", {id("Hrzn")}).toDouble(), 3.5);
    Value readList = d.call("GetList", {id("Crv ")});
    EXPECT_EQ(readList.get("Count").toInt32(), 1);
    EXPECT_EQ(readList.call("GetObjectType", {0}), id("CrPt"));
    Value readRef = d.call("GetReference", {id("null")});
    // The reference keeps its two parts in the order they were put: the property at index 0, the
    // enumerated part at 1.
    EXPECT_EQ(readRef.get("Count").toInt32(), 2);
    EXPECT_EQ(readRef.call("GetProperty", {0}), id("fsel"));
    EXPECT_EQ(readRef.call("GetEnumeratedValue", {1}), id("Trgt"));

    // Reading a key that is not there, or as another type, is an error, not a guess.
    EXPECT_EQ(errorOf([&] { d.call("GetInteger", {id("Rd  ")}); }), InvalidArgument);
    // A key that was never put is refused in the same way as a read of the wrong type.
    EXPECT_EQ(errorOf([&] { d.call("GetInteger", {id("Opct")}); }), InvalidArgument);
    // PutObject accepts only a descriptor as its value; a reference there is a TypeMismatch, not
    // an InvalidArgument.
    EXPECT_EQ(errorOf([&] { d.call("PutObject", {id("T   "), id("Pnt "), ref}); }), TypeMismatch);
}
