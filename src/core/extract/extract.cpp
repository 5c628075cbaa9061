#include "core/extract/extract.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/endpoints/endpoints.h"
#include "core/extract/extract_context.h"
#include "base/utf8.h"
#include "base/enum_names.h"
#include "core/syntax/nodes.h"
#include "core/syntax/parse.h"
#include "core/syntax/visible_walk.h"

namespace tolvar::core {

std::string_view last_dot_segment(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

bool is_component_name(std::string_view text) {
  const std::string_view segment = last_dot_segment(text);
  return !segment.empty() && segment.front() >= 'A' && segment.front() <= 'Z';
}

namespace {

void add_symbol(base::FileRecord& record, std::string name, base::SymbolKind kind, TSPoint start) {
  base::Symbol symbol;
  symbol.name = std::move(name);
  symbol.kind = kind;
  symbol.line = std::uint64_t{start.row} + 1;
  symbol.column = std::uint64_t{start.column} + 1;
  record.symbols.push_back(std::move(symbol));
}

}  // namespace

void add_named_symbol(TSNode node, base::SymbolKind kind, const ExtractContext& context, base::FileRecord& record) {
  std::optional<std::string> name = name_field_text(node, context.source, context.fields.name);
  if (name) add_symbol(record, std::move(*name), kind, ts_node_start_point(node));
}

void add_endpoint(base::FileRecord& record, std::optional<base::Endpoint> endpoint) {
  if (endpoint) record.endpoints.push_back(std::move(*endpoint));
}

void add_use(base::FileRecord& record, std::string name, std::uint64_t line, base::UseKind kind) {
  record.uses.push_back(base::SymbolUse{std::move(name), line, kind});
}

namespace {

// What a node kind means to the extractor in the file's language. Kinds that
// a language gives no meaning to map to None.
enum class NodeRule : std::uint8_t {
  None,
  Comment,
  Class,
  PhpTrait,
  PhpEnum,
  Interface,
  TypeAlias,
  Function,
  Method,
  PhpMethod,
  VariableDeclarator,
  Import,
  PythonImport,
  PythonImportFrom,
  PhpUse,
  PythonCall,
  CallExpression,
  NewExpression,
  PhpFunctionCall,
  PhpObjectCreation,
  JsxElement,
  PythonDecorated,
  PhpScopedCall,
  PhpMemberCall,
};

NodeRule node_rule(std::string_view kind, base::Language language) {
  const bool python = language == base::Language::Python;
  const bool php = language == base::Language::Php;
  if (kind == "comment") return NodeRule::Comment;
  if (kind == "class_definition" || kind == "class_declaration") return NodeRule::Class;
  if (kind == "interface_declaration") return NodeRule::Interface;
  if (kind == "type_alias_declaration") return NodeRule::TypeAlias;
  if (kind == "function_definition" || kind == "function_declaration") return NodeRule::Function;
  if (kind == "method_definition" || kind == "method_signature") return NodeRule::Method;
  if (kind == "variable_declarator") return NodeRule::VariableDeclarator;
  if (kind == "import_statement") return python ? NodeRule::PythonImport : NodeRule::Import;
  if (kind == "call_expression") return NodeRule::CallExpression;
  if (kind == "new_expression") return NodeRule::NewExpression;
  if (kind == "jsx_opening_element" || kind == "jsx_self_closing_element") return NodeRule::JsxElement;
  if (python) {
    if (kind == "import_from_statement") return NodeRule::PythonImportFrom;
    if (kind == "call") return NodeRule::PythonCall;
    if (kind == "decorated_definition") return NodeRule::PythonDecorated;
  }
  if (php) {
    if (kind == "trait_declaration") return NodeRule::PhpTrait;
    if (kind == "enum_declaration") return NodeRule::PhpEnum;
    if (kind == "method_declaration") return NodeRule::PhpMethod;
    if (kind == "namespace_use_declaration") return NodeRule::PhpUse;
    if (kind == "function_call_expression") return NodeRule::PhpFunctionCall;
    if (kind == "object_creation_expression") return NodeRule::PhpObjectCreation;
    if (kind == "scoped_call_expression") return NodeRule::PhpScopedCall;
    if (kind == "member_call_expression") return NodeRule::PhpMemberCall;
  }
  return NodeRule::None;
}

void add_comment(TSNode node, ExtractContext& context) {
  const std::string_view text = base::trim_white_space(node_text(node, context.source));
  if (text.empty()) return;
  context.comments.push_back(CommentSpan{start_line(node), text});
}

bool is_function_value(TSNode value) {
  const std::string_view kind = ts_node_type(value);
  return kind == "function" || kind == "function_expression" || kind == "arrow_function";
}

// A variable holding a function is named and placed by its name node, not by
// the declarator, so `const f = () => {}` points at f.
void add_function_variable(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode name = ts_node_child_by_field_id(node, context.fields.name);
  const TSNode value = ts_node_child_by_field_id(node, context.fields.value);
  if (ts_node_is_null(name) || ts_node_is_null(value) || !is_function_value(value)) return;
  add_symbol(record, std::string(node_text(name, context.source)), base::SymbolKind::Function, ts_node_start_point(name));
}

// Handles one node; true when its subtree is a class body, where functions
// become methods.
bool visit(TSNode node, NodeRule rule, ExtractContext& context, base::FileRecord& record) {
  switch (rule) {
    case NodeRule::None:
      return false;
    case NodeRule::Comment:
      add_comment(node, context);
      return false;
    case NodeRule::Class:
      add_named_symbol(node, base::SymbolKind::Class, context, record);
      return true;
    case NodeRule::PhpTrait:
      add_named_symbol(node, base::SymbolKind::Trait, context, record);
      return true;
    case NodeRule::PhpEnum:
      add_named_symbol(node, base::SymbolKind::Enum, context, record);
      return true;
    case NodeRule::Interface:
      add_named_symbol(node, base::SymbolKind::Interface, context, record);
      return false;
    case NodeRule::TypeAlias:
      add_named_symbol(node, base::SymbolKind::TypeAlias, context, record);
      return false;
    case NodeRule::Function:
      add_named_symbol(node, context.in_class ? base::SymbolKind::Method : base::SymbolKind::Function, context, record);
      return false;
    case NodeRule::Method:
      add_named_symbol(node, base::SymbolKind::Method, context, record);
      return false;
    case NodeRule::PhpMethod:
      visit_php_method(node, context, record);
      return false;
    case NodeRule::VariableDeclarator:
      add_function_variable(node, context, record);
      return false;
    case NodeRule::Import:
      visit_js_import(node, context, record);
      return false;
    case NodeRule::PythonImport:
      visit_python_import(node, context, record);
      return false;
    case NodeRule::PythonImportFrom:
      visit_python_import_from(node, context, record);
      return false;
    case NodeRule::PhpUse:
      visit_php_use(node, context, record);
      return false;
    case NodeRule::PythonCall:
      visit_python_call(node, context, record);
      return false;
    case NodeRule::CallExpression:
      visit_js_call(node, context, record);
      return false;
    case NodeRule::NewExpression:
      visit_js_new(node, context, record);
      return false;
    case NodeRule::PhpFunctionCall:
      visit_php_function_call(node, context, record);
      return false;
    case NodeRule::PhpObjectCreation:
      visit_php_object_creation(node, context, record);
      return false;
    case NodeRule::JsxElement:
      visit_jsx_element(node, context, record);
      return false;
    case NodeRule::PythonDecorated:
      python_decorator_routes(node, context.source, context.fields, record);
      return false;
    case NodeRule::PhpScopedCall:
      add_endpoint(record, php_route_from_scoped_call(node, context.source, context.fields));
      return false;
    case NodeRule::PhpMemberCall:
      add_endpoint(record, php_route_from_member_call(node, context.source, context.fields));
      return false;
  }
  return false;
}

// The rule of each grammar symbol: a node's kind is a function of its
// symbol, so the kind names are compared once per symbol rather than once
// per node.
class RuleTable {
 public:
  RuleTable(const TSLanguage* grammar, base::Language language) : language_(language) {
    const std::uint32_t count = ts_language_symbol_count(grammar);
    rules_.reserve(count);
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
      const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
      rules_.push_back(name == nullptr ? NodeRule::None : node_rule(name, language));
    }
    with_rule_ = std::make_unique<bool[]>(count);
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) with_rule_[symbol] = rules_[symbol] != NodeRule::None;
  }

  // `symbol` is the node's public symbol
  NodeRule rule_of(TSNode node, TSSymbol symbol) const {
    if (symbol >= rules_.size()) return node_rule(ts_node_type(node), language_);
    return rules_[symbol];
  }

  // Which symbols have a rule, by symbol, for the walk to skip the others;
  // symbols beyond the table are named at run time, so they may have one.
  const bool* with_rule() const { return with_rule_.get(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(rules_.size()); }

 private:
  base::Language language_;
  std::vector<NodeRule> rules_;
  std::unique_ptr<bool[]> with_rule_;
};

// What extraction looks up in a grammar, worked out once per language for
// the whole process and only read after.
struct GrammarTables {
  const TSLanguage* grammar;
  RuleTable rules;
  FieldIds fields;
};

GrammarTables tables_for(const TSLanguage* grammar, base::Language language) {
  return GrammarTables{grammar, RuleTable(grammar, language), FieldIds(grammar)};
}

const GrammarTables& language_tables(base::Language language) {
  static const std::vector<GrammarTables> tables = [] {
    std::vector<GrammarTables> all;
    for (std::size_t i = 0; i < base::enumerator_count<base::Language>(); ++i) {
      const auto each = static_cast<base::Language>(i);
      all.push_back(tables_for(grammar_of(each), each));
    }
    return all;
  }();
  return tables[static_cast<std::size_t>(language)];
}

// Pre-order over every visible node with a rule, named or not. The class
// flag is saved with the depth of the class node and put back once the walk
// reaches a node that is not below it. Nodes without a rule save nothing,
// so the walk skips them and tells the shallowest depth it passed instead:
// the saved depths only grow, and putting back everything at or below that
// depth is what putting back at each skipped node would have done.
void walk_tree(TSNode root, const RuleTable& rules, ExtractContext& context, base::FileRecord& record) {
  struct SavedFlag {
    std::uint32_t depth;
    bool in_class;
  };
  struct Walk {
    ExtractContext& context;
    base::FileRecord& record;
    const RuleTable& rules;
    std::vector<SavedFlag> saved;
  } walk{context, record, rules, {}};
  tolvar_walk_visible(
      root, rules.with_rule(), rules.size(),
      [](void* state, TSNode node, TSSymbol symbol, std::uint32_t depth, std::uint32_t shallowest) {
        Walk& w = *static_cast<Walk*>(state);
        while (!w.saved.empty() && w.saved.back().depth >= shallowest) {
          w.context.in_class = w.saved.back().in_class;
          w.saved.pop_back();
        }
        const NodeRule rule = w.rules.rule_of(node, symbol);
        if (rule != NodeRule::None && visit(node, rule, w.context, w.record)) {
          w.saved.push_back(SavedFlag{depth, w.context.in_class});
          w.context.in_class = true;
        }
        return true;
      },
      &walk);
  // the flag as it was before the walk, as leaving every node would leave it
  if (!walk.saved.empty()) context.in_class = walk.saved.front().in_class;
}

// Only the row where a comment starts counts, and of several comments
// starting there the first one wins.
void attach_doc_comments(const std::vector<CommentSpan>& comments, std::vector<base::Symbol>& symbols) {
  for (base::Symbol& symbol : symbols) {
    if (symbol.line <= 1) continue;
    const auto found =
        std::lower_bound(comments.begin(), comments.end(), symbol.line - 1,
                         [](const CommentSpan& comment, std::uint64_t line) { return comment.line < line; });
    if (found != comments.end() && found->line == symbol.line - 1) symbol.doc_comment = std::string(found->text);
  }
}

void add_jsx_tags(const std::vector<std::string_view>& names, base::FileRecord& record) {
  for (const std::string_view name : names) {
    std::string value;
    value.reserve(4 + name.size());
    value.append("jsx:").append(name);
    record.semantic_tags.push_back(base::Tag{std::move(value), base::HeuristicSource{"jsx-tag"}, base::Confidence::Medium});
  }
}

}  // namespace

void extract_file(base::Language language, TSNode root_node, std::string_view source, const std::filesystem::path& root,
                  base::FileRecord& record) {
  // a tree of another grammar than the language's own (only a caller's
  // mistake) gets tables of its own rather than the wrong symbols
  const GrammarTables& known = language_tables(language);
  const TSLanguage* grammar = ts_tree_language(root_node.tree);
  const std::optional<GrammarTables> own =
      grammar == known.grammar ? std::nullopt : std::optional<GrammarTables>(tables_for(grammar, language));
  const GrammarTables& tables = own ? *own : known;
  ExtractContext context(language, source, tables.fields);
  walk_tree(root_node, tables.rules, context, record);
  attach_doc_comments(context.comments, record.symbols);
  add_jsx_tags(context.jsx_tags, record);
  nextjs_route_handlers(root, record);
}

}  // namespace tolvar::core
