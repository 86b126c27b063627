/*
 * Tests the text catalog. fill(language, brand) writes one column of the text table into the
 * catalog's entries, and text(id) reads an entry back. An entry with no text in the filled column
 * keeps whatever an earlier fill left, so results depend on the order of fills; freshText avoids
 * that by filling a new catalog once. Other tests check the table as a whole across the four
 * language/brand columns, the mapping between names and ids, and reads during fills. The rest
 * cover the functions that pick which caption entry each main-window control and each equipment
 * model gets.
 */
#include "core/catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace kad {
namespace {

using enum UiLanguage;

// Settings passed to every catalog. Per the contact-data cases, the first value is inserted where
// texts show the support phone and the second where they show the web address.
const CatalogSettings kSettings{"+55 11 5555-0101", "www.maker.example"};

struct Column {
  UiLanguage language;
  Brand brand;
};
// The four columns in a fixed order that allColumns keeps as indices. Indices 0 and 2 are English
// and 1 and 3 Portuguese, so the brand comparison pairs 0 with 2 and 1 with 3.
constexpr std::array<Column, 4> kColumns{{{English, Brand::Dorn},
                                          {Portuguese, Brand::Dorn},
                                          {English, Brand::Neb},
                                          {Portuguese, Brand::Neb}}};

// A new catalog filled once gives the column's own text, or empty where the column has none, with
// nothing kept from an earlier fill.
std::string freshText(TextId id, UiLanguage language, Brand brand) {
  Catalog catalog(kSettings);
  catalog.fill(language, brand);
  return catalog.text(id);
}

// Takes one catalog through English, Portuguese, then English again, showing that fill overwrites
// only the entries that have text in the new column.
TEST(CatalogFill, EntryWithoutTextInTheColumnKeepsWhatItHeld) {
  Catalog catalog(kSettings);
  EXPECT_EQ(catalog.text(TextId::TitleError), "") << "entries start empty";

  // The error on a TIM unit with the TIMSK selected has a text in DORN Portuguese only.
  const std::string portugueseOnly =
      "ERRO! O equipamento conectado difere do selecionado.\nEquipamento conectado: RQV638TIM\n"
      "Equipamento selecionado: RQV638TIMSK\nPor favor revise as configurações.";
  catalog.fill(English, Brand::Dorn);
  EXPECT_EQ(catalog.text(TextId::MsgErrConnTIMSelTIMSK), "") << "no English text after a fresh start";
  EXPECT_EQ(catalog.text(TextId::MsgUpdatingFilesMeg), "Updating the files for the RQV962M...");

  // After the Portuguese fill, the Portuguese-only entry gets its text, while the English-only
  // update message stays as the English fill left it.
  catalog.fill(Portuguese, Brand::Dorn);
  EXPECT_EQ(catalog.text(TextId::MsgErrConnTIMSelTIMSK), portugueseOnly);
  EXPECT_EQ(catalog.text(TextId::MsgUpdatingFilesMeg), "Updating the files for the RQV962M...")
      << "no Portuguese text: keeps the English one";
  EXPECT_EQ(catalog.text(TextId::TitleError), "Erro");

  // Back in English, TitleError is replaced, but MsgErrConnTIMSelTIMSK keeps the Portuguese text
  // because the English column has none to write over it.
  catalog.fill(English, Brand::Dorn);
  EXPECT_EQ(catalog.text(TextId::MsgErrConnTIMSelTIMSK), portugueseOnly);
  EXPECT_EQ(catalog.text(TextId::TitleError), "Error");
}

// The module check of an old E1 written whole stops on this box: it has a text in both languages.
TEST(CatalogFill, TheModuleCheckBoxHasATextInBothLanguages) {
  for (const Column& column : kColumns) {
    // The trace label is one number, with the language's value in the tens and the brand's value
    // in the units.
    SCOPED_TRACE(static_cast<int>(column.language) * 10 + static_cast<int>(column.brand));
    EXPECT_EQ(freshText(TextId::MsgModuleNotInstalled, column.language, column.brand),
              column.language == English ? "Module not installed. Install the module before enabling it."
                                         : "Módulo não instalado. Instale o módulo antes de habilitar");
  }
}

// Filling English then Portuguese for Brand::Neb leaves the English model captions where the
// Portuguese column is empty. Refilling English then keeps a Portuguese error text that the
// English column lacks.
TEST(CatalogFill, NebColumnsKeepTheOtherLanguageWhereTheyLackAText) {
  Catalog catalog(kSettings);
  catalog.fill(English, Brand::Neb);
  catalog.fill(Portuguese, Brand::Neb);
  EXPECT_EQ(catalog.text(TextId::CapModelOTDR160), "NEB466OTDR");
  EXPECT_EQ(catalog.text(TextId::CapModelTIM), "NEB638TIM");

  catalog.fill(English, Brand::Neb);
  EXPECT_EQ(catalog.text(TextId::MsgErrConnTIMSelT1),
            "ERRO! O equipamento conectado difere do selecionado.\nEquipamento conectado: NEB638TIM\n"
            "Equipamento selecionado: NEB527T1\nPor favor revise as configurações.");
}

struct TextCase {
  TextId id;
  UiLanguage language;
  Brand brand;
  // Cases are compared against freshText, so an empty expected value asserts that the column has
  // no text of its own.
  std::string expected;  // "" where the column has no text
};

// Brand entries change with the brand, and some Portuguese Brand::Neb columns have no model
// caption. Entries shared by both brands keep the same text in both.
TEST(CatalogTexts, BrandColumnsFollowTheNebRuleWithItsExceptions) {
  const TextCase cases[] = {
      {TextId::CapMainTitle, English, Brand::Dorn, "KAD - Dorn Uploader - RQV527PU v"},
      {TextId::CapMainTitle, Portuguese, Brand::Dorn, "KAD - Dorn Uploader - RQV527PU v"},
      {TextId::CapMainTitle, English, Brand::Neb, "NEB-UP - NEB Uploader - RQV527PU v"},
      {TextId::CapMainTitle, Portuguese, Brand::Neb, "NEB-UP - NEB Uploader - RQV527PU v"},
      {TextId::CapModelE1, English, Brand::Dorn, "RQV527E1"},
      {TextId::CapModelE1, English, Brand::Neb, "NEB527T1"},
      {TextId::CapModelE1, Portuguese, Brand::Neb, "NEB527T1"},
      {TextId::CapModelTIMSK, Portuguese, Brand::Neb, "NEB638TIMsk"},
      {TextId::CapModelTPPlus, English, Brand::Neb, "NEB183TP+"},
      {TextId::CapModelOTDR150, Portuguese, Brand::Dorn, "RQV465-OTDR"},
      {TextId::CapModelOTDR150, Portuguese, Brand::Neb, ""},
      {TextId::CapModelOTDR160, English, Brand::Dorn, "RQV466OTDR"},
      {TextId::CapModelOTDR160, Portuguese, Brand::Dorn, "RQV466-OTDR"},
      {TextId::CapModelOTDR160, English, Brand::Neb, "NEB466OTDR"},
      {TextId::CapModelOTDR160, Portuguese, Brand::Neb, ""},
      {TextId::CapModelFirmware, English, Brand::Neb, "E1/TIM Firmware"},
      {TextId::CapModelFirmware, Portuguese, Brand::Neb, "Firmware E1/TIM"},
      {TextId::CapMenuProgramHelp, English, Brand::Neb, "Help of NEB-UP"},
      {TextId::CapMenuProgramHelp, Portuguese, Brand::Dorn, "Ajuda do KAD"},
      {TextId::MsgSendingVersion, English, Brand::Neb, "Sending NEB-UP software version..."},
      {TextId::MsgSendingVersion, Portuguese, Brand::Dorn, "Enviando versão de programa..."},
      {TextId::MsgSendingVersion, Portuguese, Brand::Neb, "Enviando versão de programa..."},
      {TextId::TxtProgramName, Portuguese, Brand::Neb, "NEB-UP"},
      {TextId::TxtProgramVersion, Portuguese, Brand::Neb, "NEB-UP versão: "},
      {TextId::MsgVersionIncompatible, English, Brand::Neb,
       "The NEB-UP version is incompatible with the firmware. Please update."},
      {TextId::MsgErrNotTP, Portuguese, Brand::Neb, "ERRO! O equipamento conectado não é o NEB183TP.\nAbortando operação..."},
      {TextId::MsgPagesNewerThanProgram, English, Brand::Dorn,
       "The version of the page files are superior then KAD's version, please call the DORN technical "
       "support(+55 11 5555-0101) and upgrade your KAD."},
      {TextId::MsgPagesNewerThanProgram, Portuguese, Brand::Neb,
       "Os arquivos de página são de uma versão superior ao NEB-UP, por favor ligue para a assitência técnica da "
       "NEB(???? ??? ???\?) e atualize o seu NEB-UP."},
      // Entries common to both brands keep the DORN names in the NEB build.
      {TextId::MsgWaitingUsb, English, Brand::Neb, "KAD waiting. Connect the unit in the USB port!"},
      {TextId::MsgErrNotSelectedCATV, English, Brand::Neb,
       "ERRO!\nThe selected unit isn't the RQV851CATV.\nOperation aborted..."},
  };
  // The trace names the entry and its column, so a failing case can be found among many.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Catalog::identifier(c.id)) + (c.language == English ? " EN " : " PT ") +
                 (c.brand == Brand::Neb ? "NEB" : "DORN"));
    EXPECT_EQ(freshText(c.id, c.language, c.brand), c.expected);
  }
}

// Contact values from kSettings are inserted as given, and leading spaces, punctuation and
// spelling in literal texts are kept character for character. The English MsgCannotUpgradeNow is
// the one case here without the phone.
TEST(CatalogTexts, ContactDataAndLiteralsAreKeptExactly) {
  const TextCase cases[] = {
      {TextId::MsgSupportPhone, English, Brand::Dorn, "Support (Brazil): +55 11 5555-0101"},
      {TextId::MsgSupportPhone, Portuguese, Brand::Neb, "Suporte técnico: +55 11 5555-0101"},
      {TextId::TxtMakerWebAddress, Portuguese, Brand::Dorn, "www.maker.example"},
      {TextId::MsgCannotUpgradeNow, Portuguese, Brand::Dorn,
       "O equipamento não pode ser atualizado no momento!\n\nEntre em contato com nosso suporte técnico\n"
       "para mais detalhes: +55 11 5555-0101"},
      {TextId::MsgCannotUpgradeNow, English, Brand::Dorn,
       "The unit cannot be upgraded at the moment!\n\nPlease contact our technical support\nfor further details."},
      {TextId::MsgWasLoaded, English, Brand::Dorn, "  was loaded successfully."},
      {TextId::MsgOkSuffix, Portuguese, Brand::Dorn, " OK!"},
      {TextId::MsgDeviceFull, Portuguese, Brand::Dorn, "ERRO!\n Sem espaco na Flash."},
      {TextId::CapSerialNumber, Portuguese, Brand::Dorn, "NÚMERO DE SÉRIE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Catalog::identifier(c.id));
    EXPECT_EQ(freshText(c.id, c.language, c.brand), c.expected);
  }
}

// Message families built from a pair of model names per column. The names follow the column's
// brand, and a pair with no text in a column reads empty.
TEST(CatalogTexts, ModelPairFamiliesAreBuiltPerColumn) {
  const TextCase cases[] = {
      {TextId::MsgAskConnE1SelT1, English, Brand::Dorn,
       "Connected unit: RQV527E1\nSelected unit: RQE527T1\nDo you wish to proceed?"},
      {TextId::MsgAskConnE1SelT1, Portuguese, Brand::Dorn,
       "Equipamento conectado: RQV527E1\nEquipamento selecionado: RQV527T1\nDeseja continuar?"},
      {TextId::MsgAskConnE1SelT1, English, Brand::Neb,
       "Connected unit: NEB527E1\nSelected unit: NEB527T1\nDo you wish to proceed?"},
      {TextId::MsgAskConnE1SelTIMSK, English, Brand::Dorn, ""},
      {TextId::MsgAskConnE1SelTIMSK, English, Brand::Neb,
       "Connected unit: NEB527E1\nSelected unit: NEB638TIMSK\nDo you wish to proceed?"},
      {TextId::MsgAskConnE1SelTIMSK, Portuguese, Brand::Neb, ""},
      {TextId::MsgAskConnUnknownSelDSL2, Portuguese, Brand::Dorn,
       "Equipamento conectado: Desconhecido\nEquipamento selecionado: RQV749DSL2+\nDeseja continuar?"},
      {TextId::MsgErrConnDSL2SelE1, English, Brand::Neb,
       "ERROR! The connected unit isn't the selected one.\nConnected unit: NEB749DSL2+\nSelected unit: NEB527T1\n"
       "Please check the setup."},
      {TextId::MsgErrConnDSL2SelE1, Portuguese, Brand::Neb,
       "ERRO! O equipamento conectado difere do selecionado.\nEquipamento conectado: NEB749DSL2+\n"
       "Equipamento selecionado: NEB527E1\nPor favor revise as configurações."},
      {TextId::MsgErrConnTIMSelTIMSK, English, Brand::Dorn, ""},
      {TextId::MsgErrConnTIMSelTIMSK, Portuguese, Brand::Dorn,
       "ERRO! O equipamento conectado difere do selecionado.\nEquipamento conectado: RQV638TIM\n"
       "Equipamento selecionado: RQV638TIMSK\nPor favor revise as configurações."},
      {TextId::MsgErrConnTIMSelTIMSK, Portuguese, Brand::Neb, ""},
      {TextId::MsgErrConnUnknownSelT1, English, Brand::Dorn,
       "ERROR! The connected unit isn't the selected one.\nConnected unit: Unknown\nSelected unit: RQE527T1\n"
       "Please check the setup."},
      {TextId::MsgErrConnUnknownSelT1, Portuguese, Brand::Dorn, ""},
      {TextId::MsgErrConnTPSelTIMSK, English, Brand::Dorn,
       "ERROR! The connected unit isn't the selected one.\nConnected unit: RQV183TP\nSelected unit: RQV638TIMsk\n"
       "Please check the setup."},
      {TextId::MsgErrConnTPPlusSelTIMSK, Portuguese, Brand::Neb,
       "ERRO! O equipamento conectado difere do selecionado.\nEquipamento conectado: NEB183TP+\n"
       "Equipamento selecionado: NEB638TIMsk\nPor favor revise as configurações."},
      {TextId::MsgAskOldFwE1, English, Brand::Neb, "The connected unit has an old firmware version.\nProceed with NEB527T1?"},
      {TextId::MsgAskOldFwT1, English, Brand::Dorn, "The connected unit has an old firmware version.\nProceed with RQE527T1?"},
      {TextId::MsgAskOldFwT1, English, Brand::Neb, ""},
      {TextId::MsgAskOldFwT1, Portuguese, Brand::Neb, "O equipamento conectado possui um software antigo.\nContinuar com NEB527T1?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Catalog::identifier(c.id)) + (c.language == English ? " EN " : " PT ") +
                 (c.brand == Brand::Neb ? "NEB" : "DORN"));
    EXPECT_EQ(freshText(c.id, c.language, c.brand), c.expected);
  }
}

// In both languages the two wrong-unit errors must not share a text, and the second must name its
// model.
TEST(CatalogTexts, WrongUnitErrorsForOpmAndMegohmmeterDiffer) {
  for (const UiLanguage language : {English, Portuguese}) {
    Catalog catalog(kSettings);
    catalog.fill(language, Brand::Dorn);
    EXPECT_NE(catalog.text(TextId::MsgErrNotSelectedOPM), catalog.text(TextId::MsgErrNotSelectedMeg));
    EXPECT_NE(catalog.text(TextId::MsgErrNotSelectedMeg).find("RQV962M"), std::string::npos);
  }
}

// Reads the four columns of every entry from fresh catalogs.
std::array<std::array<std::string, 4>, kTextIdCount> allColumns() {
  // Each column is read from its own fresh catalog, so an empty string means that column has no
  // text for the entry. The array is indexed by entry id, then by column.
  std::array<std::array<std::string, 4>, kTextIdCount> texts;
  for (std::size_t column = 0; column < kColumns.size(); ++column) {
    Catalog catalog(kSettings);
    catalog.fill(kColumns[column].language, kColumns[column].brand);
    for (int i = 0; i < kTextIdCount; ++i) texts[i][column] = catalog.text(static_cast<TextId>(i));
  }
  return texts;
}

// An entry that no column fills would always read empty, whatever the fill order.
TEST(CatalogTable, EveryEntryHasATextInSomeColumn) {
  const auto texts = allColumns();
  for (int i = 0; i < kTextIdCount; ++i) {
    const auto& columns = texts[i];
    const bool hasText = std::any_of(columns.begin(), columns.end(), [](const std::string& t) { return !t.empty(); });
    EXPECT_TRUE(hasText) << Catalog::identifier(static_cast<TextId>(i));
  }
}

// An entry differs when either language's text changes between the two brands. Named brand entries
// and the CapModel, MsgAskConn, MsgErrConn and MsgAskOldFw families must differ; every other entry
// must match across brands.
TEST(CatalogTable, OnlyBrandEntriesAndFamiliesDifferBetweenBrands) {
  const std::set<std::string_view> brandEntries = {
      "CapMainTitle",        "TxtProgramName",           "TxtProgramVersion",  "MsgVersionIncompatible",
      "MsgCommFailedVersion", "MsgSendingVersion",       "MsgErrNotTP",        "MsgPagesNewerThanProgram",
      "CapMenuProgramHelp",  "MsgHelpFileMissing"};
  const auto isBrandEntry = [&](std::string_view name) {
    return brandEntries.contains(name) || name.starts_with("CapModel") || name.starts_with("MsgAskConn") ||
           name.starts_with("MsgErrConn") || name.starts_with("MsgAskOldFw");
  };
  const auto texts = allColumns();
  int modelCaptions = 0;
  for (int i = 0; i < kTextIdCount; ++i) {
    const std::string_view name = Catalog::identifier(static_cast<TextId>(i));
    SCOPED_TRACE(name);
    const auto& t = texts[i];
    const bool differs = t[0] != t[2] || t[1] != t[3];
    if (name.starts_with("CapModel")) ++modelCaptions;
    if (isBrandEntry(name)) {
      EXPECT_TRUE(differs);
    } else {
      EXPECT_FALSE(differs);
    }
  }
  // Adding or removing a CapModel entry without updating this count fails the test.
  EXPECT_EQ(modelCaptions, 14);
}

// identifier and fromIdentifier must be inverses over every id, with unique names. Ids out of
// range, including Count and -1, have an empty name. Unknown or empty names give nullopt, and the
// text of an out-of-range id is empty.
TEST(CatalogTable, IdentifiersRoundTrip) {
  std::set<std::string_view> seen;
  for (int i = 0; i < kTextIdCount; ++i) {
    const auto id = static_cast<TextId>(i);
    const std::string_view name = Catalog::identifier(id);
    EXPECT_TRUE(seen.insert(name).second) << "duplicate identifier " << name;
    EXPECT_EQ(Catalog::fromIdentifier(name), id) << name;
  }
  EXPECT_EQ(Catalog::identifier(TextId::MsgUnitPrefix), "MsgUnitPrefix");
  EXPECT_EQ(Catalog::fromIdentifier("MsgNoSuchText"), std::nullopt);
  EXPECT_EQ(Catalog::fromIdentifier(""), std::nullopt);
  EXPECT_EQ(Catalog::identifier(TextId::Count), "");
  EXPECT_EQ(Catalog::identifier(static_cast<TextId>(-1)), "");

  Catalog catalog(kSettings);
  catalog.fill(English, Brand::Dorn);
  // An id past the table reads as an empty string.
  EXPECT_EQ(catalog.text(static_cast<TextId>(kTextIdCount + 5)), "");
}

// A reader thread keeps reading one entry while this thread alternates 200 fills. Each read must
// be one whole language's text, never a mix or an empty string.
TEST(CatalogTable, ReadersSeeWholeTextsWhileTheLanguageChanges) {
  Catalog catalog(kSettings);
  catalog.fill(English, Brand::Dorn);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string text = catalog.text(TextId::CapMenuHelp);
      // Any other value, empty included, counts as torn.
      if (text != "Help" && text != "Ajuda") ++torn;
    }
  });
  for (int round = 0; round < 200; ++round) catalog.fill(round % 2 == 0 ? Portuguese : English, Brand::Dorn);
  stop = true;
  reader.join();
  // torn counts every read that was neither language's text, so zero means every read got one
  // whole text.
  EXPECT_EQ(torn, 0);
}

// The caption a control gets, or Count when the fill leaves it alone.
TextId captionOf(ProfileKind profile, EquipmentModel model, std::string_view control) {
  // mainWindowCaptions gives pairs of control name and caption id for a profile and model; the
  // first pair naming the control wins.
  for (const auto& [name, id] : mainWindowCaptions(profile, model)) {
    if (name == control) return id;
  }
  return TextId::Count;
}

// Each case pins the entry a control gets. An unknown model value (99) takes the same caption as
// E1, and Count means the list leaves that control out for that profile and model. For example,
// under ProfileRG, ButApagaCampos gets CapEraseFields for TIM but CapSyncDateTime for TIMSK.
TEST(MainWindowCaptions, ConditionsPickTheEntry) {
  using enum EquipmentModel;
  struct Case {
    ProfileKind profile;
    EquipmentModel model;
    std::string_view control;
    TextId expected;
  };
  const Case cases[] = {
      {ProfileClient, CATV, "chkSelModulos", TextId::CapUpdateLineup},
      {ProfileClient, E1, "chkSelModulos", TextId::CapSelectModules},
      {ProfileClient, static_cast<EquipmentModel>(99), "chkSelModulos", TextId::CapSelectModules},
      {ProfileClient, TIM, "ButEspecial", TextId::CapUnlockFlash},
      {ProfileNeb, TIMSK, "ButEspecial", TextId::CapUnlockFlash},
      {ProfileClient, DSL2, "ButEspecial", TextId::CapSyncDateTime},
      {ProfileEngineering, E1, "ButApagaCampos", TextId::CapEraseFields},
      {ProfileRG, TIM, "ButApagaCampos", TextId::CapEraseFields},
      {ProfileRG, TIMSK, "ButApagaCampos", TextId::CapSyncDateTime},
      {ProfileClient, TIM, "ButApagaCampos", TextId::CapSyncDateTime},
      {ProfileEngineering, E1, "Configura", TextId::Count},
      {ProfileEngineering, CATV, "Atualiz_sempre", TextId::Count},
      {ProfileRG, TIM, "Ver_atualiz", TextId::Count},
      {ProfileRG, E1, "Ver_atualiz", TextId::CapMenuVerify},
      {ProfileNeb, TIM, "Atualiz_Agora", TextId::CapMenuNow},
      {ProfileClient, OTDR, "RadioOTDR", TextId::Count},
      {ProfileClient, E1, "RadioButton1", TextId::Count},
      {ProfileClient, E1, "RadioFirmCpu206", TextId::CapModelFirmware},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " profile " + std::to_string(static_cast<int>(c.profile)) + " model " +
                 std::to_string(static_cast<int>(c.model)));
    EXPECT_EQ(captionOf(c.profile, c.model, c.control), c.expected);
  }
}

// The list keeps the table's order, starting at Lingua1 and ending at RadioFirmCpu206, and never
// holds the main title. For E1 the engineering profile gets four fewer entries than the client
// profile.
TEST(MainWindowCaptions, TableOrderWithoutTheTitle) {
  const auto captions = mainWindowCaptions(ProfileClient, EquipmentModel::E1);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front().first, "Lingua1");
  EXPECT_EQ(captions.back().first, "RadioFirmCpu206");
  for (const auto& [control, id] : captions) EXPECT_NE(id, TextId::CapMainTitle) << control;
  EXPECT_EQ(mainWindowCaptions(ProfileEngineering, EquipmentModel::E1).size(), captions.size() - 4);
}

// Each model maps to its own caption entry, and an out-of-range value such as -3 falls back to
// CapModelE1.
TEST(ModelCaptions, EveryModelHasItsCatalogueName) {
  using enum EquipmentModel;
  struct Case {
    EquipmentModel model;
    TextId expected;
  };
  const Case cases[] = {
      {OPM, TextId::CapModelOPM},         {OTDR, TextId::CapModelOTDR150},   {OTDR160, TextId::CapModelOTDR160},
      {OTDR170, TextId::CapModelOTDR170}, {E1, TextId::CapModelE1},          {T1, TextId::CapModelT1},
      {TIM, TextId::CapModelTIM},         {TIMSK, TextId::CapModelTIMSK},    {DSL2, TextId::CapModelDSL2},
      {CATV, TextId::CapModelCATV},       {MEGOMETRO, TextId::CapModelMeg},  {TP, TextId::CapModelTP},
      {CPU206, TextId::CapModelFirmware}, {static_cast<EquipmentModel>(-3), TextId::CapModelE1},
  };
  for (const auto& c : cases) {
    // The streamed model value identifies the failing case.
    EXPECT_EQ(modelCaptionId(c.model), c.expected) << static_cast<int>(c.model);
  }
}

}  // namespace
}  // namespace kad
