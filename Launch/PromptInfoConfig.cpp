/*
 * Supplies the launch screens' texts in the language of the device. The rows are built once into a
 * constant table, Init indexes them by Id, and GetLanguageConf picks the row by key and the column
 * by system language. Init has to run before the first lookup, because the lookup reads only the
 * index and throws while that is empty. Each successful lookup also sets offset, the horizontal
 * position that goes with the chosen language, so text and layout come from the same decision.
 */
#include "Launch/PromptInfoConfig.h"

#include <stdexcept>

#include "platform/engine/Application.h"

namespace {

// Columns: Id, en, fra, de, spa, pt, it, jp, kor, cht, zh.
// The tip rows keep their numbers: the loading page builds their keys from a drawn number. Every tip
// ends with three full stops, and the consent sentence has its three segments in every language.
std::vector<PromptInfoConfig> BuildTable() {
    // Each row is an Id and ten texts matched by position alone, so a text left out or put in the
    // wrong place shows up under another language. Adjacent string literals join without a gap: a
    // sentence split over lines needs its space inside the quotes, as in "les plus " and "récents
    // !", while a forgotten comma between two languages compiles and merges them. A new row needs
    // an Id of its own, or Init throws when it gets there.
    return {
        {"UILoading01", "Play", "Jouer", "Spielen", "Jugar", "Jogar", "Gioca", "プレイ", "플레이", "開始遊戲",
         "开始游戏"},
        {"UILoading02", "If you agree with|and|Please click Play",
         "Si vous êtes d'accord|et|veuillez cliquer sur Lecture",
         "Wenn du einverstanden bist mit| und|Bitte tippe auf Spielen",
         "Si estás de acuerdo con|y|Pulsa Jugar", "Se você concorda com|e|Toque em Jogar",
         "Se accetti|e|Tocca Gioca", "以下に同意する場合：|と|「プレイ」をタップしてください",
         "다음에 동의하시면:|및|플레이를 눌러 주세요", "如果您同意|和|請點擊「開始遊戲」",
         "如果您同意|和|请点击“开始游戏”"},
        {"UILoading03", "Privacy Policy", "Politique de", "Datenschutzerklärung", "Política de privacidad",
         "Política de Privacidade", "Informativa sulla privacy", "プライバシーポリシー", "개인정보 처리방침",
         "隱私權政策", "隐私政策"},
        {"UILoading04", "Terms of Service", "Conditions", "Nutzungsbedingungen", "Condiciones del servicio",
         "Termos de Serviço", "Termini di servizio", "利用規約", "서비스 약관", "服務條款", "服务条款"},
        {"UILoading05", "Serve", "Servir", "Servieren", "Servir", "Servir", "Servire", "提供する", "서빙하기",
         "上菜", "上菜"},
        {"UIUpdate101", "Update Available", "Mise à jour disponible", "Update verfügbar",
         "Actualización disponible", "Atualização disponível", "Aggiornamento disponibile",
         "アップデートがあります", "업데이트 가능", "有可用的更新", "有可用的更新"},
        {"UIUpdate102", "Update your game,to know what happens next and unlock more decorations!",
         "Mettez à jour votre jeu pour savoir ce qui se passe ensuite et débloquer plus de décorations !",
         "Aktualisiere dein Spiel, um zu erfahren, wie es weitergeht, und schalte weitere Dekorationen frei!",
         "¡Actualiza tu juego para saber qué pasa después y desbloquear más decoraciones!",
         "Atualize seu jogo para saber o que acontece a seguir e desbloquear mais decorações!",
         "Aggiorna il gioco per scoprire cosa succede dopo e sbloccare altre decorazioni!",
         "ゲームをアップデートして、物語の続きをチェックし、新しいデコレーションを解放しよう！",
         "게임을 업데이트하고 다음 이야기를 확인하며 더 많은 장식을 잠금 해제하세요!",
         "更新遊戲，看看接下來會發生什麼，並解鎖更多裝飾！",
         "更新游戏，看看接下来会发生什么，并解锁更多装饰！"},
        {"UIUpdate103", "Update", "Mettre à jour", "Aktualisieren", "Actualizar", "Atualizar", "Aggiorna",
         "アップデート", "업데이트", "更新", "更新"},
        {"UIUpdate104", "Ignore", "Ignorer", "Ignorieren", "Ignorar", "Ignorar", "Ignora", "スキップ", "무시",
         "忽略", "忽略"},
        {"UIUpdate105", "Suggestion for you to update the game and learn about the latest plot and events!",
         "Ma suggestion est de mettre à jour le jeu et de découvrir l'intrigue et les événements les plus "
         "récents !",
         "Wir empfehlen dir, das Spiel zu aktualisieren und die neueste Geschichte und die neuesten Events "
         "zu "
         "entdecken!",
         "¡Te recomendamos actualizar el juego para conocer la trama y los eventos más recientes!",
         "Recomendamos que você atualize o jogo e conheça a história e os eventos mais recentes!",
         "Ti consigliamo di aggiornare il gioco per scoprire la trama e gli eventi più recenti!",
         "ゲームをアップデートして、最新のストーリーとイベントをお楽しみください！",
         "게임을 업데이트하고 최신 스토리와 이벤트를 확인해 보세요!",
         "建議您更新遊戲，了解最新的劇情與活動！", "建议您更新游戏，了解最新的剧情和活动！"},
        {"UIHotUpdate101",
         "Network connection failed. Please check your network and update if necessary before entering the "
         "game.",
         "La connexion réseau a échoué. Veuillez vérifier votre réseau et mettre à jour si nécessaire avant "
         "d'entrer dans le jeu.",
         "Netzwerkverbindung fehlgeschlagen. Bitte überprüfe dein Netzwerk und aktualisiere bei Bedarf, "
         "bevor "
         "du das Spiel startest.",
         "Error de conexión de red. Comprueba tu red y actualiza si es necesario antes de entrar al juego.",
         "Falha na conexão de rede. Verifique sua rede e atualize, se necessário, antes de entrar no jogo.",
         "Connessione di rete non riuscita. Controlla la rete e aggiorna se necessario prima di entrare nel "
         "gioco.",
         "ネットワークに接続できませんでした。ネットワークを確認し、必要に応じてアップデートしてからゲームを"
         "開始して"
         "ください。",
         "네트워크 연결에 실패했습니다. 게임에 들어가기 전에 네트워크를 확인하고 필요하면 업데이트해 주세요.",
         "網路連線失敗。請檢查您的網路，並視需要更新後再進入遊戲。",
         "网络连接失败。请检查您的网络，如有需要请先更新再进入游戏。"},
        {"UIHotUpdate102", "Retry", "Réessayer", "Erneut versuchen", "Reintentar", "Tentar novamente",
         "Riprova", "再試行", "다시 시도", "重試", "重试"},
        {"UIHotUpdate103", "Quit", "Quitter", "Beenden", "Salir", "Sair", "Esci", "終了", "종료", "退出",
         "退出"},
        {"UIHotUpdate104", "Tips", "Conseils", "Hinweis", "Aviso", "Aviso", "Avviso", "お知らせ", "알림",
         "提示", "提示"},
        {"UILoading105", "Investigating the man in black...", "Enquêter sur la personne en noir...",
         "Den Mann in Schwarz beobachten...", "Investigando al hombre de negro...",
         "Investigando o homem de preto...", "Indagando sull'uomo in nero...",
         "黒ずくめの男を調べています...", "검은 옷의 남자를 조사하는 중...", "正在調查黑衣人...",
         "正在调查黑衣人..."},
        {"UILoading106", "Grilling hamburger meat...", "Faire griller de la viande de hamburger...",
         "Burgerfleisch grillen...", "Asando carne de hamburguesa...", "Grelhando carne de hambúrguer...",
         "Grigliando la carne per gli hamburger...", "ハンバーガーのパティを焼いています...",
         "햄버거 패티를 굽는 중...", "正在烤漢堡肉...", "正在烤汉堡肉..."},
        {"UILoading107", "Pouring coffee for customers...", "Servir du café aux clients...",
         "Den Gästen Kaffee einschenken...", "Sirviendo café a los clientes...",
         "Servindo café aos clientes...", "Versando il caffè ai clienti...",
         "お客さんにコーヒーを注いでいます...", "손님에게 커피를 따르는 중...", "正在為客人倒咖啡...",
         "正在为客人倒咖啡..."},
        {"UILoading108", "Tasting new dishes...", "Goûter de nouveaux plats...", "Neue Gerichte probieren...",
         "Probando platos nuevos...", "Provando pratos novos...", "Assaggiando nuovi piatti...",
         "新しい料理を味見しています...", "새로운 요리를 맛보는 중...", "正在試吃新菜...", "正在试吃新菜..."},
        {"UILoading109", "Cleaning restaurant garbage...", "Nettoyer les déchets de restaurant...",
         "Den Restaurantmüll wegbringen...", "Limpiando la basura del restaurante...",
         "Limpando o lixo do restaurante...", "Pulendo i rifiuti del ristorante...",
         "お店のゴミを片付けています...", "식당 쓰레기를 치우는 중...", "正在清理餐廳垃圾...",
         "正在清理餐厅垃圾..."},
        {"UILoading110", "Kneading dough...", "Pétrir la pâte...", "Teig kneten...", "Amasando la masa...",
         "Sovando a massa...", "Lavorando l'impasto...", "生地をこねています...", "반죽을 치대는 중...",
         "正在揉麵團...", "正在揉面团..."},
        {"UILoading111", "Arranging seating for guests...", "Organiser les places pour les invités...",
         "Plätze für die Gäste herrichten...", "Preparando los asientos para los invitados...",
         "Organizando os lugares dos convidados...", "Sistemando i posti per gli ospiti...",
         "お客さんの席を用意しています...", "손님 자리를 준비하는 중...", "正在為客人安排座位...",
         "正在为客人安排座位..."},
        {"UILoading112", "Maintaining the wooden floor...", "Entretenir le plancher en bois...",
         "Den Holzboden pflegen...", "Cuidando el suelo de madera...", "Cuidando do piso de madeira...",
         "Curando il pavimento in legno...", "木の床を手入れしています...", "나무 바닥을 손질하는 중...",
         "正在保養木地板...", "正在保养木地板..."},
        {"UILoading113", "Washing dishes with Uncle Orvel...", "Faire la vaisselle avec Oncle Orvel...",
         "Mit Onkel Orvel Geschirr spülen...", "Lavando platos con el tío Orvel...",
         "Lavando a louça com o tio Orvel...", "Lavando i piatti con zio Orvel...",
         "オーヴェルおじさんとお皿を洗っています...", "오벨 삼촌과 설거지하는 중...",
         "正在和奧維爾叔叔洗碗...", "正在和奥维尔叔叔洗碗..."},
        {"UILoading114", "Folding napkins with Tansy...", "Plier les serviettes avec Tansy...",
         "Mit Tansy Servietten falten...", "Doblando servilletas con Tansy...",
         "Dobrando guardanapos com a Tansy...", "Piegando i tovaglioli con Tansy...",
         "タンジーとナプキンをたたんでいます...", "탠지와 냅킨을 접는 중...", "正在和譚西摺餐巾...",
         "正在和谭西叠餐巾..."},
        {"UILoading115", "Peeling potatoes with Chef Wendal...",
         "Éplucher les pommes de terre avec le chef Wendal...", "Mit Koch Wendal Kartoffeln schälen...",
         "Pelando patatas con el chef Wendal...", "Descascando batatas com o chef Wendal...",
         "Sbucciando le patate con lo chef Wendal...", "ウェンダルシェフとジャガイモの皮をむいています...",
         "웬달 셰프와 감자 껍질을 벗기는 중...", "正在和溫德爾主廚削馬鈴薯...", "正在和温德尔主厨削土豆..."},
        {"UILoading116", "Wiping tables with Grandma Pell...", "Essuyer les tables avec Mamie Pell...",
         "Mit Oma Pell die Tische abwischen...", "Limpiando las mesas con la abuela Pell...",
         "Limpando as mesas com a vovó Pell...", "Pulendo i tavoli con nonna Pell...",
         "ペルおばあちゃんとテーブルを拭いています...", "펠 할머니와 테이블을 닦는 중...",
         "正在和佩爾奶奶擦桌子...", "正在和佩尔奶奶擦桌子..."},
        {"UILoading117", "Searching for Auntie...", "Rechercher Tante...", "Nach Tantchen suchen...",
         "Buscando a la tía...", "Procurando a titia...", "Cercando la zia...", "おばさんを探しています...",
         "이모를 찾는 중...", "正在尋找阿姨...", "正在寻找阿姨..."},
    };
}

// What a language decides, returned as one value so that the text column and the offset cannot
// come from different cases.
struct LanguageColumn {
    // A pointer to member: it names one of the text fields without naming a row, so the language
    // can be settled before the row is found.
    std::string PromptInfoConfig::*column;
    // A float, though the cases below give whole numbers; the braces accept them because they are
    // constants that a float holds exactly.
    float offset;
};

// The consent line's x differs per language because the width of "If you agree with" does.
LanguageColumn ColumnFor(Engine::SystemLanguage language) {
    using L = Engine::SystemLanguage;
    // Each case pairs a column with its own offset, so a new language needs a field in
    // PromptInfoConfig, a text in every row at the matching position, and a case here. Without the
    // case its texts stay in the table unused and the device gets English.
    switch (language) {
        case L::Chinese:
        case L::ChineseSimplified:
            // The general Chinese value shares this case with the simplified one; only
            // ChineseTraditional reads the cht column.
            return {&PromptInfoConfig::zh, -100};
        case L::ChineseTraditional:
            return {&PromptInfoConfig::cht, -100};
        case L::French:
            // The French offset is the smallest shift of all, -50, and the Portuguese one, -191,
            // the largest. After a change to the first segment of UILoading02 in some language,
            // its offset here has to be looked at again.
            return {&PromptInfoConfig::fra, -50};
        case L::German:
            return {&PromptInfoConfig::de, -161};
        case L::Italian:
            return {&PromptInfoConfig::it, -164};
        case L::Japanese:
            return {&PromptInfoConfig::jp, -100};
        case L::Korean:
            return {&PromptInfoConfig::kor, -100};
        case L::Portuguese:
            return {&PromptInfoConfig::pt, -191};
        case L::Spanish:
            return {&PromptInfoConfig::spa, -164};
        default:
            // A language without a case of its own, Dutch for instance, gets the English text
            // together with the English offset of -150.
            return {&PromptInfoConfig::en, -150};
    }
}

}  // namespace

const std::vector<PromptInfoConfig>& PromptInfoConfig::GetDatas() {
    // Built on the first call and then kept until the process ends. The vector is constant and
    // does not grow, so the addresses of its rows stay valid; the index in mDict stores such
    // addresses, and GetLanguageConf returns references into the rows.
    static const std::vector<PromptInfoConfig> datas = BuildTable();
    return datas;
}

// Maps an Id to its row. The key is a copy, but the row is only pointed to and still belongs to
// the vector in GetDatas. As a local static the map is created on first use, whatever the order in
// which other static objects are initialised.
std::map<std::string, const PromptInfoConfig*>& PromptInfoConfig::mDict() {
    static std::map<std::string, const PromptInfoConfig*> dict;
    return dict;
}

// Meant to be called once. The index is not cleared first, so a second call finds "UILoading01"
// already there and throws at the first row, leaving the complete index of the first call as it
// was.
void PromptInfoConfig::Init() {
    auto& dict = mDict();
    // The loop variable has to be a reference: its address goes into the index, and the address of
    // a copy would dangle after each turn.
    for (const auto& row : GetDatas()) {
        // A repeated key fails like a dictionary's Add: at that row, with the rows before it kept.
        if (!dict.emplace(row.Id, &row).second)
            throw std::invalid_argument(
                "PromptInfoConfig: an item with the same key has already been added: " + row.Id);
    }
}

// On a German device "UIHotUpdate102" selects the de column, sets offset to -161 and returns
// "Erneut versuchen". The result refers into the static table, so it stays valid and a caller may
// keep the reference without copying the string.
const std::string& PromptInfoConfig::GetLanguageConf(const std::string& id) {
    // The language is asked for on each call and not remembered, so the answer follows whatever
    // the platform reports at that moment.
    const LanguageColumn language = ColumnFor(Engine::Application::systemLanguage());
    const auto& dict = mDict();
    auto it = dict.find(id);
    // An unknown key throws instead of giving back a blank text. A lookup before Init ends here
    // too, whatever the key.
    if (it == dict.end())
        throw std::out_of_range("PromptInfoConfig: the given key was not present in the table: " + id);
    // Set after the key check, so a failed lookup leaves the previous value in place. It is
    // written for every key, not just the consent line, but depends on the language alone: two
    // lookups in the same language leave the same number.
    offset = language.offset;
    // The member accesses bind tighter than ->*, so this reads as the row it->second, and from it
    // the field that language.column points to.
    return it->second->*language.column;
}
